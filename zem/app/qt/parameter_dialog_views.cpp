#include "zem/app/qt/parameter_dialog_views.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

#include "platform/qt/control_id.h"

namespace zem::qt {

namespace {

using S = ControlSpec;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The nine limit rows from the given top (dialog units).
void AddLimitRows(std::vector<ControlSpec>& c, int top) {
    struct Row {
        int label;
        const char* text;
        int control;
        S::Kind kind;
        int width;
        int unit;
        const char* unitText;
    };
    const Row rows[] = {
        {1142, "Cmk Limit Force:", 1146, S::kEdit, 50, 0, nullptr},
        {1261, "Specification Limit Force:", 1264, S::kEdit, 110, 1266, "%"},
        {1143, "Cmk Limit external Force:", 1145, S::kEdit, 50, 0, nullptr},
        {1262, "Spec. Limit external Force:", 1263, S::kEdit, 110, 1265, "%"},
        {1144, "Cmk Limit Shutheight:", 1147, S::kEdit, 50, 0, nullptr},
        {1260, "Specification Limit Height:", 1267, S::kEdit, 50, 1269, "\xC2\xB5m"},
        {1296, "Offset Shutheight:", 1268, S::kEdit, 50, 1297, "\xC2\xB5m"},
        {1214, "Optimum Shutheight:", 1215, S::kEditList, 70, 1213, "mm"},
        {1318, "Teach Shutheight", 1868, S::kCheck, 12, 0, nullptr},
    };
    int y = top;
    for (const Row& r : rows) {
        c.push_back({S::kLabel, r.label, r.text, 7, y + 2, 100, 8});
        c.push_back({r.kind, r.control, "", 110, y, r.width, 12});
        if (r.unit) c.push_back({S::kLabel, r.unit, r.unitText, 114 + r.width, y + 2, 20, 8});
        y += 16;
    }
}

void AddButtons(std::vector<ControlSpec>& c, int width, int y) {
    c.push_back({S::kOk, CControlDialog::kIdOk, "OK", width - 114, y, 50, 14});
    c.push_back({S::kCancel, CControlDialog::kIdCancel, "Cancel", width - 57, y, 50, 14});
}

}  // namespace

CParameterDialogView::CParameterDialogView(CControlDialog& model, const char* caption, int width, int height,
                                           const std::vector<ControlSpec>& controls, QWidget* parent)
    : CLangDialog(model.TemplateId(), parent), model_(model), controls_(controls) {
    setWindowTitle(caption);
    setFixedSize(DialogUnits(0, 0, width, height).size());
    QFont font = this->font();
    font.setPointSize(8);
    setFont(font);
    for (const ControlSpec& s : controls_) {
        QWidget* w = nullptr;
        const QString text = QString::fromUtf8(s.text);
        switch (s.kind) {
            case S::kLabel: w = new QLabel(text, this); break;
            case S::kStatic: {
                auto* label = new QLabel(this);
                label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                w = label;
                break;
            }
            case S::kEdit: w = new QLineEdit(this); break;
            case S::kDigits: {
                auto* edit = new QLineEdit(this);
                edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
                w = edit;
                break;
            }
            case S::kList:
            case S::kEditList: {
                auto* box = new QComboBox(this);
                box->setEditable(s.kind == S::kEditList);
                if (s.kind == S::kList) {
                    const int id = s.id;
                    connect(box, &QComboBox::currentIndexChanged, this, [this, id] { OnSelChange(id); });
                }
                w = box;
                break;
            }
            case S::kCheck: w = new QCheckBox(text, this); break;
            case S::kGroup: w = new QGroupBox(text, this); break;
            case S::kOk:
            case S::kCancel: {
                auto* button = new QPushButton(text, this);
                button->setDefault(s.kind == S::kOk);
                button->setAutoDefault(s.kind == S::kOk);
                if (s.kind == S::kOk)
                    connect(button, &QPushButton::clicked, this, [this] { OnOK(); });
                else
                    connect(button, &QPushButton::clicked, this, [this] { OnCancel(); });
                w = button;
                break;
            }
        }
        vexo::qt::SetControlId(w, s.id);
        w->setGeometry(DialogUnits(s.x, s.y, s.width, s.height));
        if (s.kind == S::kGroup) w->lower();
    }
}

bool CParameterDialogView::OnInitDialog() {
    CLangDialog::OnInitDialog();
    model_.OnInitDialog();
    Show();
    return true;
}

void CParameterDialogView::Collect() {
    for (const ControlSpec& s : controls_) {
        QWidget* w = GetDlgItem(s.id);
        if (!w) continue;
        switch (s.kind) {
            case S::kEdit:
            case S::kDigits: model_.SetText(s.id, static_cast<QLineEdit*>(w)->text().toStdString()); break;
            case S::kEditList: model_.SetText(s.id, static_cast<QComboBox*>(w)->currentText().toStdString()); break;
            case S::kList: model_.SelectEntry(s.id, static_cast<QComboBox*>(w)->currentIndex()); break;
            case S::kCheck: model_.SetChecked(s.id, static_cast<QCheckBox*>(w)->isChecked()); break;
            default: break;
        }
    }
}

void CParameterDialogView::Show() {
    showing_ = true;
    for (const ControlSpec& s : controls_) {
        QWidget* w = GetDlgItem(s.id);
        if (!w || s.kind == S::kCancel) continue;
        w->setEnabled(model_.IsEnabled(s.id));
        switch (s.kind) {
            case S::kLabel:
            case S::kStatic:
                if (model_.HasText(s.id)) static_cast<QLabel*>(w)->setText(Q(model_.Text(s.id)));
                break;
            case S::kEdit:
            case S::kDigits:
                if (model_.HasText(s.id)) static_cast<QLineEdit*>(w)->setText(Q(model_.Text(s.id)));
                break;
            case S::kList:
            case S::kEditList: {
                auto* box = static_cast<QComboBox*>(w);
                const QSignalBlocker block(box);
                if (model_.HasCombo(s.id)) {
                    const ComboControl& combo = model_.Combo(s.id);
                    box->clear();
                    for (const std::string& entry : combo.entries) box->addItem(Q(entry));
                    box->setCurrentIndex(combo.selected);
                }
                if (s.kind == S::kEditList && model_.HasText(s.id)) box->setEditText(Q(model_.Text(s.id)));
                break;
            }
            case S::kCheck: {
                auto* check = static_cast<QCheckBox*>(w);
                check->setChecked(model_.IsChecked(s.id));
                if (model_.HasText(s.id)) check->setText(Q(model_.Text(s.id)));
                break;
            }
            default: break;
        }
    }
    showing_ = false;
}

void CParameterDialogView::OnOK() {
    if (!model_.IsEnabled(CControlDialog::kIdOk)) return;
    Collect();
    if (model_.OnOK()) {
        accept();
        return;
    }
    Show();
    if (QWidget* w = GetDlgItem(model_.FocusControl())) {
        w->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
    }
}

void CParameterDialogView::OnCancel() {
    model_.OnCancel();
    reject();
}

void CParameterDialogView::OnSelChange(int id) {
    if (showing_) return;
    Collect();
    model_.OnSelChange(id);
    Show();
}

std::unique_ptr<QDialog> MakeSetupZEMView(CDialogModel& model, QWidget* parent) {
    std::vector<ControlSpec> c;
    c.push_back({S::kGroup, 1224, "Parameters for machine capability test", 4, 4, 252, 156});
    AddLimitRows(c, 16);
    AddButtons(c, 260, 166);
    return std::make_unique<CParameterDialogView>(static_cast<CControlDialog&>(model),
                                                  "Setup $ACTIVEDEVICE1$ and $ACTIVEDEVICE2$", 260, 186, c, parent);
}

std::unique_ptr<QDialog> MakeStandardParametersView(CDialogModel& model, QWidget* parent) {
    std::vector<ControlSpec> c;
    c.push_back({S::kGroup, 1224, "Parameters for machine capability test", 4, 4, 252, 156});
    AddLimitRows(c, 16);
    c.push_back({S::kGroup, 1225, "Program settings", 4, 164, 252, 40});
    c.push_back({S::kLabel, 1237, "Relay Cycle Time:", 7, 178, 100, 8});
    c.push_back({S::kDigits, CStandardParameters::kIdRelayOffTime, "", 110, 176, 50, 12});
    c.push_back({S::kLabel, 1157, "ms", 164, 178, 20, 8});
    c.push_back({S::kLabel, 1236, "Relay Cycles:", 7, 192, 100, 8});
    c.push_back({S::kDigits, CStandardParameters::kIdRelayCycles, "", 110, 190, 50, 12});
    c.push_back({S::kGroup, 1774, "Devices:", 4, 208, 252, 40});
    c.push_back({S::kLabel, 1768, "ZEM Device:", 7, 222, 100, 8});
    c.push_back({S::kList, CStandardParameters::kIdDevice1, "", 110, 220, 140, 12});
    c.push_back({S::kLabel, 1769, "external Device:", 7, 236, 100, 8});
    c.push_back({S::kList, CStandardParameters::kIdDevice2, "", 110, 234, 140, 12});
    AddButtons(c, 260, 254);
    return std::make_unique<CParameterDialogView>(static_cast<CControlDialog&>(model),
                                                  "Specify standard parameters for new projects", 260, 274, c,
                                                  parent);
}

std::unique_ptr<QDialog> MakeDevicePeakForceView(CDialogModel& model, QWidget* parent) {
    std::vector<ControlSpec> c = {
        {S::kLabel, 1218, "$DEVICE1$ Max-Force:", 7, 9, 110, 8},
        {S::kStatic, CDevicePeakForce::kIdMean1, "", 120, 7, 60, 12},
        {S::kLabel, 0, "kN", 184, 9, 20, 8},
        {S::kLabel, 1137, "$DEVICE2$ Max-Force:", 7, 25, 110, 8},
        {S::kStatic, CDevicePeakForce::kIdMean2, "", 120, 23, 60, 12},
        {S::kLabel, 0, "kN", 184, 25, 20, 8},
        {S::kLabel, 1204, "New Max-Force", 7, 43, 110, 8},
        {S::kEdit, CDevicePeakForce::kIdNewPeakForce, "", 120, 41, 60, 12},
        {S::kLabel, 0, "kN", 184, 43, 20, 8},
        {S::kLabel, CDevicePeakForce::kIdNotice,
         "Notice: After setting the new Peak-Force, software will do a teach-in!", 7, 60, 200, 24},
    };
    AddButtons(c, 214, 90);
    auto view = std::make_unique<CParameterDialogView>(static_cast<CControlDialog&>(model),
                                                       "Setup $DEVICE2$ Peak-Force", 214, 110, c, parent);
    if (auto* notice = qobject_cast<QLabel*>(view->GetDlgItem(CDevicePeakForce::kIdNotice))) notice->setWordWrap(true);
    return view;
}

}  // namespace zem::qt
