/*
 * Builds the seven-page calibration dialog and serves its model both as the view of the page
 * controls and as the host window. Controls are found by a global id made of page and local id;
 * texts and lists are reached through adapters that the dialog owns. Control events and tab clicks
 * go to the model, which works back through the view and host calls. The pages must be built
 * before the model starts, and the model must go before the widgets it works on. A close request
 * only asks the model; EndDialog() ends the dialog.
 */
#include "zem/service/qt/calibration_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <cstdio>

#include "platform/qt/control_id.h"
#include "zem/base/lang_lookup.h"
#include "zem/charts/display.h"
#include "zem/charts/qt/plot_canvas_widget.h"
#include "zem/service/cal_logbook.h"
#include "zem/service/qt/tree_widget_rows.h"
#include "zem/ui/list_ctrl_ex.h"
#include "zem/ui/qt/message_dialog.h"
#include "zem/ui/qt/my_tab_ctrl.h"

namespace zem::qt {

namespace {

QString FromUtf8(const std::string& text) {
    // Passes the byte count along, so a NUL inside the text does not end it early.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The text of a page control: edits, statics, buttons and group boxes.
class WidgetText final : public ITextControl {
public:
    explicit WidgetText(QWidget* widget) : widget_(widget) {}
    std::string GetText() const override {
        if (!widget_) return {};
        // The casts are tried in turn. QAbstractButton covers push buttons and check boxes alike;
        // a widget of none of these types, such as a slider, reads as an empty text.
        if (auto* edit = qobject_cast<QLineEdit*>(widget_)) return edit->text().toStdString();
        if (auto* label = qobject_cast<QLabel*>(widget_)) return label->text().toStdString();
        if (auto* button = qobject_cast<QAbstractButton*>(widget_)) return button->text().toStdString();
        if (auto* group = qobject_cast<QGroupBox*>(widget_)) return group->title().toStdString();
        if (auto* combo = qobject_cast<QComboBox*>(widget_)) return combo->currentText().toStdString();
        return {};
    }
    void SetText(const std::string& text) override {
        // Same chain as GetText(), but without the combo: its current text can be read here, while
        // a text set on it is dropped. Combos are changed through their selection and items
        // instead.
        if (!widget_) return;
        const QString t = FromUtf8(text);
        if (auto* edit = qobject_cast<QLineEdit*>(widget_))
            edit->setText(t);
        else if (auto* label = qobject_cast<QLabel*>(widget_))
            label->setText(t);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget_))
            button->setText(t);
        else if (auto* group = qobject_cast<QGroupBox*>(widget_))
            group->setTitle(t);
    }

private:
    // Qt sets this to null when the widget is destroyed, so an adapter still kept in texts_ then
    // reads as empty and ignores writes.
    QPointer<QWidget> widget_;
};

// Size of frame 129 and of the canvas that fills it; DiagramWindow() hands out the canvas size.
constexpr int kDiagramWidth = 500;
constexpr int kDiagramHeight = 470;

}  // namespace

CALCalibration::CALCalibration(CDisplay* display, CHardware* device, QWidget* parent)
    : CLangDialog(CALCalibrationModel::kDialogId, parent) {
    setWindowTitle(QStringLiteral("ZEM720x Calibration"));
    resize(DialogUnits(0, 0, 675, 343).size());
    tab_ = new CMyTabCtrl(this);
    vexo::qt::SetControlId(tab_, CALCalibrationModel::kTabControl);
    tab_->setGeometry(DialogUnits(4, 7, 667, 330));
    // Base and stride must stay those of CalControlId(), or the ids asked for miss their controls.
    // Local id 86 on page 4 is 40000 + 4 x 1000 + 86 = 44086.
    tab_->SetBaseId(kCalIdBase);
    tab_->SetIdStride(kCalIdStride);
    // The dialog passes itself twice, as view and as host. Both parts work through tab_, so tab_
    // has to exist before the model does.
    model_ = std::make_unique<CALCalibrationModel>(*this, *this, timers_);
    model_->SetSource(display, device);
    connect(tab_, &CMyTabCtrl::pageControlEvent, this,
            [this](int id, int kind) { model_->OnControl(-1, id, kind); });
    // A click on the tab strip runs the page change once the page is shown;
    // the arrow keys only select the page.
    connect(tab_, &QTabBar::tabBarClicked, this, [this](int) {
        // With this as the context, the queued call is dropped if the dialog is destroyed first.
        // The clicked index is not used, so a click on the tab already shown runs the page change
        // as well.
        QMetaObject::invokeMethod(
            this,
            [this] {
                model_->OnControl(CALCalibrationModel::kTabControl, CALCalibrationModel::kTabControl, 0);
            },
            Qt::QueuedConnection);
    });
}

// The model is destroyed explicitly, while the tab control and the dialog's other members that it
// may still call exist. A wait window or wait cursor left on at that point is taken back
// afterwards; the cursor belongs to the whole application and would otherwise outlive the dialog.
CALCalibration::~CALCalibration() {
    model_.reset();  // saves, re-applies the enable state, stops its timers
    if (wait_) delete wait_;
    if (waitCursor_) QApplication::restoreOverrideCursor();
}

bool CALCalibration::OnInitDialog() {
    CLangDialog::OnInitDialog();
    BuildPages();
    // Comes after BuildPages(), because the view calls look controls up by id and find nothing
    // until the pages exist.
    model_->OnInitDialog();
    return true;
}

// Creates all seven pages at once. The order of the captions fixes the page numbers 0 to 6, which
// enter every control id, so moving a caption means renumbering its page below.
void CALCalibration::BuildPages() {
    CMyTabCtrl& t = *tab_;
    t.InitPages();
    t.setFont(font());
    for (const char* caption :
         {"Grundeinstellungen", "Null/Höhen-Ermittlung", "Höhensensor-Kalibrierung", "Positions-Kalibrierung",
          "Kraftsensor-Kalibrierung", "Kalibrier-Test", "Log-Buch"})
        t.addTab(QString::fromUtf8(caption));
    // The helpers below capture this variable by reference: each control goes to the page set
    // last. A block that forgets to set it adds its controls to the page before.
    int page = 0;
    const auto label = [&](const char* text, int id, int x, int y, int w) {
        t.AddStatic(text, id, page, 0, x, y, w, 20);
    };
    const auto value = [&](int id, int x, int y, int w, const char* placeholder = "xxxxx") {
        t.AddStatic(placeholder, id, page, 0, x, y, w, 20, SS_CENTER, WS_EX_STATICEDGE);
    };
    const auto edit = [&](int id, int x, int y, int w) { t.AddEdit("", id, page, 0, x, y, w, 22); };
    const auto button = [&](const char* text, int id, int x, int y, int w) {
        t.AddButton(text, id, page, 0, x, y, w, 24);
    };
    const auto group = [&](const char* text, int id, int x, int y, int w, int h) {
        t.AddGroupBox(text, id, page, w, h, 0, x, y);
    };
    // Items come as one string separated by newlines, with the first one selected. Without items
    // the combo starts empty with no selection; combos 8, 62 and 131 get their entries later from
    // CCalibrationValues.
    const auto combo = [&](int id, int x, int y, int w, const std::string& items = std::string()) {
        QComboBox* box = t.AddComboBox(items, items.empty() ? -1 : 0, id, page, 0, x, y, w, 200);
        if (items.empty()) box->clear();
    };
    // The row adapter is owned by lists_ under the global id, where GetList() finds it. The
    // returned pointer is only borrowed for setting up columns and style.
    const auto list = [&](int id, int x, int y, int w, int h) {
        QTreeWidget* widget = t.AddListCtrl(id, page, 0, x, y, w, h);
        auto rows = std::make_unique<CTreeWidgetRows>(widget);
        IListRows* r = rows.get();
        lists_[CalControlId(page, id)] = std::move(rows);
        return r;
    };
    // Frame 129 must be added before the canvas, which becomes its child and is placed relative to
    // it. Each page with a diagram gets its own canvas widget, but all of them show the model's
    // one canvas.
    const auto diagram = [&] {
        group("Grafische Darstellung", 128, 470, 0, 520, 500);
        group("", 129, 480, 20, kDiagramWidth, kDiagramHeight);
        auto* frame = qobject_cast<QGroupBox*>(t.GetControl(129, page));
        auto* canvas = new PlotCanvasWidget(frame);
        canvas->setGeometry(0, 0, kDiagramWidth, kDiagramHeight);
        canvas->SetCanvas(&model_->Canvas());
        diagrams_[page] = canvas;
    };
    // The local ids 28 and 31 recur on pages 1 to 5, so a value written to the current page by
    // local id reaches the right display on each of them.
    const auto heightRows = [&](int y, const char* caption = "Höhensensor AD") {
        label(caption, 25, 10, y, 200);
        label("Live:", 26, 10, y + 25, 60);
        value(28, 75, y + 25, 100);
        label("Stabil:", 29, 190, y + 25, 60);
        value(31, 255, y + 25, 100);
    };
    // Pages 2 and 3: title, diagram, the height AD rows, the stored value,
    // the hint and the force edit; then the choice and its three buttons.
    const auto calibrationTop = [&](const char* title, const char* hint) {
        group(title, 1, 0, 0, 460, 500);
        diagram();
        heightRows(25);
        label("Geispeichert:", 67, 10, 75, 80);
        value(68, 95, 75, 100);
        label(hint, 52, 10, 105, 450);
        label("Kraft:", 53, 10, 130, 45);
        edit(55, 60, 130, 70);
        label("N", 56, 135, 130, 20);
    };
    // Pages 2 and 3 share the button ids 63 to 65 and differ by page alone: the save button is
    // 42063 on one and 43063 on the other. The combo has its own local id on each, 62 and 131.
    const auto calibrationSteps = [&](const char* caption, int comboId, const char* save, const char* reset) {
        label(caption, 61, 10, 162, 150);
        combo(comboId, 165, 160, 290);
        button(save, 63, 10, 192, 140);
        button(reset, 64, 160, 192, 140);
        button("! Voll-Reset !", 65, 310, 192, 140);
    };
    // Eight gain steps as powers of two, from "1-fach" (1 << 0) to "128-fach" (1 << 7). The row
    // number is therefore the exponent: row 3 is "8-fach". The longest item takes 9 bytes with its
    // NUL, so the buffer suffices.
    std::string gains;
    for (int i = 0; i < 8; ++i) {
        char item[16];
        std::snprintf(item, sizeof item, "%d-fach", 1 << i);
        gains += (i ? "\n" : "") + std::string(item);
    }

    // 0: device information and service functions.
    page = 0;
    group("Kalibrerungs-Anleitung/Hinweise", 128, 470, 0, 520, 500);
    group("Geräte-Info", 1, 0, 0, 460, 500);
    label("Zyklenstand:", 2, 10, 25, 90);
    edit(3, 105, 25, 90);
    label("von", 116, 200, 25, 30);
    edit(115, 235, 25, 90);
    button("Speichern", 4, 335, 25, 110);
    label("Seriennummer", 5, 10, 60, 150);
    label("Gerätemodellnummer", 6, 170, 60, 150);
    edit(7, 10, 80, 150);
    combo(8, 170, 80, 150);
    button("Speichern", 9, 335, 80, 110);
    label("kalibrierte Temperatur in Grad Celsius", 10, 10, 115, 300);
    edit(11, 10, 135, 150);
    value(12, 170, 135, 150, "xxxxxxx");
    button("Speichern", 13, 335, 135, 110);
    label("kalibrierte Akku-Spannung in Volt", 14, 10, 170, 300);
    edit(15, 10, 190, 150);
    value(16, 170, 190, 150, "xxxxxxx");
    button("Speichern", 17, 335, 190, 110);
    label("Real Time Clock:", 112, 10, 225, 150);
    value(113, 170, 225, 150, "xxxxxxxx");
    button("mit PC abgleichen", 114, 335, 225, 125);
    button("Service Mode [xxx]", 130, 10, 330, 220);
    button("Backup erstellen", 142, 240, 330, 220);
    button("Backup wiederherstellen", 141, 240, 365, 220);
    button("SDCard formatieren", 140, 10, 365, 220);
    button("!!!! Komplettes Gerät zurücksetzen !!!!", 132, 10, 420, 450);

    // 1: zero and height determination.
    page = 1;
    group("Ermittlung der Null-Höhen im belasteten (8KN) und unbelasteten Zustand", 1, 0, 0, 460, 500);
    diagram();
    label("Korrektur", 18, 10, 25, 90);
    t.AddCheckBox(0, "Aktiv", 23, page, 0, 105, 25, 80, 20);
    value(19, 10, 50, 100);
    value(20, 115, 50, 100);
    value(21, 220, 50, 100);
    button("Reset", 22, 330, 48, 80);
    heightRows(85, "Höhensensor AD - Werte");
    label("0-Höhe (kraftlos):", 133, 10, 140, 130);
    value(134, 145, 140, 100);
    button("Ad-Wert abspeichern", 135, 255, 138, 150);
    group("Motor-Position", 36, 5, 175, 450, 200);
    const char* steps[10] = {"-2500", "-1000", "-500", "-250",  "-100",
                             "+100",  "+250",  "+500", "+1000", "+2500"};
    // Ids 37 to 46 follow the order of the captions, from "-2500" at 37 to "+2500" at 46;
    // reordering the array would put captions on other ids. With a pitch of 44 and a width of 43
    // the last button ends at 12 + 9 x 44 + 43 = 451, inside the group's right edge at 455.
    for (int i = 0; i < 10; ++i) button(steps[i], 37 + i, 12 + i * 44, 200, 43);
    label("Position: xxxxx", 47, 12, 237, 150);
    button("zu 0-Position", 48, 170, 235, 90);
    button("zur Mitte", 49, 265, 235, 90);
    button("8KN-Pos.", 50, 360, 235, 90);
    t.AddSlider(0, 0, 0, 51, page, 0, 12, 275, 440, 30);
    label("Gespeicherte Position:", 133, 10, 395, 150);
    value(139, 165, 395, 100);
    button("abspeichern", 98, 275, 393, 110);

    // 2: height-sensor calibration.
    page = 2;
    calibrationTop("Höhensensor-Kalibrierung",
                   "Abgleich mit VIZ - Messuhren - absolute Kraft und Höhenabweichung");
    label("Höhe:", 54, 160, 130, 45);
    edit(57, 210, 130, 70);
    label("µm", 58, 285, 130, 25);
    edit(59, 315, 130, 70);
    label("µm", 60, 390, 130, 25);
    calibrationSteps("Kalibrier-Stufe/Index:", 62, "Stufe abspeichern", "Stufe zurücksetzen");
    group("Höhensensor-NULL-Punkt-Info", 97, 5, 225, 450, 82);
    label("Kraft VIZ:", 89, 15, 245, 70);
    value(90, 90, 245, 60);
    label("Höhe VIZ:", 91, 160, 245, 70);
    value(92, 235, 245, 60);
    label("AD-Höhe:", 93, 15, 275, 70);
    value(94, 90, 275, 60);
    label("Abw. Free/2:", 95, 160, 275, 75);
    value(96, 235, 275, 60);
    group("Höhensensor-NULL-Punkt-Verschiebung", 99, 5, 315, 450, 82);
    label("Kraft VIZ:", 100, 15, 335, 70);
    value(101, 90, 335, 60);
    label("Höhe VIZ:", 102, 160, 335, 70);
    value(103, 235, 335, 60);
    label("AD-Höhe:", 104, 15, 365, 70);
    value(105, 90, 365, 60);
    label("Offset:", 106, 160, 365, 70);
    edit(107, 235, 365, 60);
    button("Speichern", 108, 305, 363, 100);
    label("Federrate:", 109, 10, 410, 80);
    value(110, 95, 410, 90);
    label("SL.M. 0-Höhendiff.:", 136, 195, 410, 130);
    value(137, 330, 410, 90);
    value(66, 10, 440, 450, "");

    // 3: position calibration.
    page = 3;
    calibrationTop("Kraft/MotorPositions-Kalibrierung", "Abgleich mit VIZ - Kraft bei Schließhöhe: 0µm");
    calibrationSteps("MotorPosition:", 131, "Position abspeichern", "Position zurücksetzen");
    // Local ids 47 and 51 are those of page 1, so position text and slider are written the same
    // way on both pages.
    label("Position: xxxxx", 47, 12, 235, 150);
    t.AddSlider(0, 0, 0, 51, page, 0, 12, 265, 440, 30);

    // 4 and 5: force-sensor calibration and calibration test.
    for (page = 4; page <= 5; ++page) {
        // The loop counts with the shared page variable itself; a separate counter would leave the
        // helpers adding to page 3.
        const bool test = page == 5;
        group(test ? "Kalibrier-Test" : "Kraftsensor-Kalibrierung", 1, 0, 0, 460, 500);
        diagram();
        label(test ? "Höhensensor µm" : "Höhensensor AD", 25, 75, 25, 105);
        label(test ? "Kraftsensor N" : "Kraftsensor AD", 24, 185, 25, 105);
        label("Kraft-Verstärkung", 33, 295, 25, 130);
        label("Live:", 26, 10, 50, 60);
        value(28, 75, 50, 100);
        value(27, 185, 50, 100);
        combo(34, 295, 48, 130, gains);
        label("Peak:", 29, 10, 80, 60);
        value(31, 75, 80, 100);
        value(30, 185, 80, 100);
        button("Reset Peaks", 32, 295, 78, 130);
        IListRows* points = nullptr;
        if (!test) {
            // Each row holds the id of its label, then those of its three values. Row 0 is label
            // 73 with values 74, 75 and 76 at x = 75, 185 and 295; the result row uses the lower
            // ids 69 to 72, of which page 5 reuses 69 to 71.
            const int rows[4][4] = {{73, 74, 75, 76}, {77, 78, 79, 80}, {81, 82, 83, 84}, {69, 70, 71, 72}};
            const char* names[4] = {"Test 1", "Test 2", "Test 3", "Result"};
            for (int r = 0; r < 4; ++r) {
                label(names[r], rows[r][0], 10, 115 + 25 * r, 60);
                for (int k = 1; k < 4; ++k) value(rows[r][k], 75 + 110 * (k - 1), 115 + 25 * r, 100);
            }
            button("Entf", 138, 10, 225, 80);
            button("Liste leeren", 87, 95, 225, 110);
            button("In die Liste aufnehmen", 85, 210, 225, 150);
            button("Liste im Gerät abspeichern", 88, 10, 255, 200);
            points = list(86, 10, 290, 400, 160);
            points->InsertColumn(0, "Nr.", LVCFMT_CENTER, 50);
            // GetColumnCount() is the next free index, so the four captions become columns 1 to 4
            // behind the number column.
            for (const char* caption : {"Kraft VIZ", "Höhe VIZ", "Kraft AD", "Höhe AD"})
                points->InsertColumn(points->GetColumnCount(), caption, LVCFMT_CENTER, 75);
        } else {
            label("Result", 69, 10, 115, 60);
            value(70, 75, 115, 100);
            value(71, 185, 115, 100);
            button("Liste leeren", 87, 10, 150, 110);
            button("In die Liste aufnehmen", 85, 125, 150, 150);
            button("Relai Start/Stop", 111, 280, 150, 140);
            points = list(86, 10, 185, 400, 280);
            points->InsertColumn(0, "Nr.", LVCFMT_CENTER, 50);
            points->InsertColumn(1, "Kraft KN", LVCFMT_CENTER, 150);
            points->InsertColumn(2, "Höhe µm", LVCFMT_CENTER, 150);
        }
        // Both branches have set points by now, so the style is shared by the two lists.
        points->SetListStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_FLATSB);
    }

    // 6: the device logbook.
    page = 6;
    group("Logbuch-Einträge", 1, 0, 0, 980, 500);
    IListRows* logbook = list(117, 15, 25, 950, 390);
    // Without language texts the logbook list stays without columns.
    if (ILanguageTexts* texts = LanguageTexts()) SetupLogbookColumns(*logbook, true, *texts);
    logbook->SetListStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_FLATSB);
    button("komplettes Logbuch löschen", 118, 15, 425, 220);
    button("Eintrag verstecken", 119, 245, 425, 220);
    const char* entries[6] = {"Eintrag: Eingangsprüfung",    "Eintrag: Kalibrierung",
                              "Eintrag: Ausgangsprüfung",    "Eintrag: Reperatur komplett",
                              "Eintrag: Reperatur-Mechanik", "Eintrag: Reperatur-Elekronik"};
    // Button ids 122 to 127 follow the order of the entries array.
    for (int i = 0; i < 6; ++i) button(entries[i], 122 + i, 15 + 160 * i, 460, 155);

    // Tab 0 has been current since the first addTab(), so setCurrentIndex(0) reports no change;
    // the page is therefore selected explicitly.
    t.SelectPage(0);
    t.setCurrentIndex(0);
}

QWidget* CALCalibration::Control(int id) const { return tab_ ? tab_->GetControl(id) : nullptr; }

// ---- ICalibrationView ----

ITextControl* CALCalibration::GetTextControl(int id) {
    QWidget* w = Control(id);
    if (!w) return nullptr;
    // One adapter per id, made on first use and kept by the dialog, so callers must not delete it.
    // It stays bound to the widget found that first time: a control must not be replaced by
    // another under the same id.
    auto& slot = texts_[id];
    if (!slot) slot = std::make_unique<WidgetText>(w);
    return slot.get();
}

int CALCalibration::CurrentPage() const { return tab_->Pages().CurrentPage(); }

bool CALCalibration::HasControl(int id) const { return Control(id) != nullptr; }

void CALCalibration::SetCheck(int id, bool checked) { tab_->SetCheck(id, checked ? 1 : 0); }

int CALCalibration::GetComboSel(int id) const {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    // A missing combo gives the same -1 as one without a selection.
    return combo ? combo->currentIndex() : -1;
}

void CALCalibration::SetComboSel(int id, int index) { tab_->SetComboSel(id, index); }

void CALCalibration::ResetComboContent(int id) {
    if (auto* combo = qobject_cast<QComboBox*>(Control(id))) combo->clear();
}

void CALCalibration::AddComboItem(int id, const std::string& text) {
    // Qt makes the first item added to an empty combo the current one, so the wanted row has to be
    // selected after filling.
    if (auto* combo = qobject_cast<QComboBox*>(Control(id))) combo->addItem(FromUtf8(text));
}

void CALCalibration::SetSliderRange(int id, int minimum, int maximum) {
    // A QSlider keeps its position within its range, so the range must be set before a position
    // that lies beyond the old maximum.
    if (auto* slider = qobject_cast<QSlider*>(Control(id))) slider->setRange(minimum, maximum);
}

void CALCalibration::SetSliderPos(int id, int position) { tab_->SetSliderPos(id, position); }

IListRows* CALCalibration::GetList(int id) {
    const auto it = lists_.find(id);
    return it == lists_.end() ? nullptr : it->second.get();
}

// ---- ICalibrationDialogHost ----

void CALCalibration::EnableDialog(bool enable) { tab_->setEnabled(enable); }

void CALCalibration::SetWaitCursor(bool on) {
    // Qt stacks override cursors, and each one set needs one restore. The flag keeps it at one: a
    // second call with true changes nothing, and a single false brings the normal cursor back.
    if (on == waitCursor_) return;
    waitCursor_ = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void CALCalibration::ShowWaitWindow(const std::string& text) {
    // At most one wait window exists, so an earlier one is closed first. Its OK button is
    // disabled; CloseWaitWindow() takes it away when the work is done.
    CloseWaitWindow();
    wait_ = new CMessage(this);
    wait_->SetText(text.c_str());
    wait_->DisableOk();
    wait_->Show();
}

void CALCalibration::CloseWaitWindow() {
    if (wait_) delete wait_;
}

void CALCalibration::ShowMessage(const std::string& text) {
    CMessage message(this);
    message.SetText(text.c_str());
    message.SetModal(true);
    // exec() returns only when the message is closed, but it runs an event loop meanwhile: timers
    // and queued calls still arrive, so the model can be entered again before this call returns.
    message.exec();
}

// Changing the index in code does not emit tabBarClicked, so the page-change call queued for
// clicks does not run here.
void CALCalibration::SelectPage(int page) { tab_->setCurrentIndex(page); }

IPlotWindow* CALCalibration::DiagramWindow(int* width, int* height) {
    // Pages 0 and 6 have no canvas: the result is then null, and width and height are left
    // unwritten, so callers must test the pointer first.
    const auto it = diagrams_.find(CurrentPage());
    if (it == diagrams_.end()) return nullptr;
    *width = it->second->width();
    *height = it->second->height();
    return it->second;
}

void CALCalibration::Activate() {
    raise();
    activateWindow();
}

void CALCalibration::EndDialog(int code) {
    // The wait window goes first, so that it does not stay behind once done() has hidden the
    // dialog.
    CloseWaitWindow();
    done(code);
}

// Escape arrives here. The base version is not called, since it would close the dialog without
// asking the model.
void CALCalibration::reject() { model_->OnClose(); }

void CALCalibration::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open until the model ends the dialog. The base handler
    // is left out because it calls reject(), which would ask the model a second time.
    event->ignore();
    model_->OnClose();
}

}  // namespace zem::qt
