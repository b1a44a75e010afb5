/*
 * Builds the dialogs for program, relay, language and visual settings and the about box from
 * tables of controls. Each factory checks the model's type, fills a ControlSpec list and hands it
 * to CControlDialogView, or to a subclass where the dialog needs a scroll bar, a drawn logo or a
 * picture. The subclasses pass user actions to the model and then call Show(), which brings the
 * widgets back in line with it. The views refer to their models, which must therefore live longer
 * than they do.
 */
#include "zem/app/qt/settings_dialog_views.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QUrl>

#include "platform/qt/control_id.h"
#include "platform/qt/qpainter_canvas.h"
#include "platform/resources.h"
#include "zem/app/qt/control_dialog_view.h"

namespace zem::qt {

namespace {

using S = ControlSpec;

// The relay cycle's scroll bar: each step goes through the model, which may refuse it.
class CRelaySettingsView final : public CControlDialogView {
public:
    // The bar is not in the control list, so the view creates it and gives it its id. In the 200
    // unit wide dialog it runs from 7 to 193, leaving 7 on each side, and its height from 22 to 32
    // fits between the two rows of the list, which end at 19 and start at 38.
    CRelaySettingsView(CRelaySettings& model, const std::vector<ControlSpec>& controls, QWidget* parent)
        : CControlDialogView(model, "Device Relay Settings", 200, 80, controls, parent), relay_(model) {
        bar_ = new QScrollBar(Qt::Horizontal, this);
        vexo::qt::SetControlId(bar_, CRelaySettings::kIdScroll);
        bar_->setGeometry(DialogUnits(7, 22, 186, 10));
        bar_->setRange(CRelaySettings::kMinPosition, CRelaySettings::kMaxPosition);
        bar_->setPageStep(1);
        // Qt emits actionTriggered after it has moved the slider position but before it changes
        // the value, so a slot may still correct the step by setting another position. Show()
        // relies on this.
        connect(bar_, &QScrollBar::actionTriggered, this, [this](int action) { OnAction(action); });
        // Dragging reports track steps through actionTriggered; letting go adds one last step with
        // the final thumb position.
        connect(bar_, &QScrollBar::sliderReleased, this,
                [this] { Step(CRelaySettings::kThumbPosition, bar_->sliderPosition()); });
    }

protected:
    void Show() override {
        CControlDialogView::Show();
        // The base class does not know the bar, so its position is set here after the listed
        // controls.
        bar_->setSliderPosition(relay_.m_position);
    }

private:
    // Translates Qt's slider actions into the scroll codes the model takes. Line and page steps
    // pass 0, as the model moves from its own position; only a drag needs to say where the thumb
    // is.
    void OnAction(int action) {
        switch (action) {
            case QAbstractSlider::SliderSingleStepSub:
                Step(CRelaySettings::kLineLeft, 0);
                break;
            case QAbstractSlider::SliderSingleStepAdd:
                Step(CRelaySettings::kLineRight, 0);
                break;
            case QAbstractSlider::SliderPageStepSub:
                Step(CRelaySettings::kPageLeft, 0);
                break;
            case QAbstractSlider::SliderPageStepAdd:
                Step(CRelaySettings::kPageRight, 0);
                break;
            case QAbstractSlider::SliderMove:
                Step(CRelaySettings::kThumbTrack, bar_->sliderPosition());
                break;
            default:
                break;
        }
    }
    void Step(int code, int position) {
        // Say the model stands at 5 and the right arrow is clicked: Qt moves the slider to 6, and
        // if the model refuses, m_position is still 5 and Show() sets the bar back to 5.
        relay_.OnHScroll(code, position);
        Show();  // the bar takes the model's position, a refused step included
    }

    CRelaySettings& relay_;
    QScrollBar* bar_ = nullptr;
};

// The units dialog: the logo area takes one dropped file and a double click.
class CVisualSettingsView final : public CControlDialogView {
public:
    CVisualSettingsView(CVisualSettings& model, const std::vector<ControlSpec>& controls, QWidget* parent)
        : CControlDialogView(model, "Program settings", 270, 215, controls, parent), visual_(model) {
        // Drops are accepted by the dialog as a whole, since the logo is painted on it and has no
        // widget of its own.
        setAcceptDrops(true);
    }

protected:
    void Show() override {
        CControlDialogView::Show();
        // The logo is repainted only when its version number has changed, so that an ordinary
        // Show() after a click on some control costs no repaint here.
        if (shownLogo_ != visual_.LogoVersion()) {
            shownLogo_ = visual_.LogoVersion();
            update();
        }
    }
    void paintEvent(QPaintEvent* event) override {
        // The base class paints first and the logo goes on top. The canvas is opened only after
        // that call has returned, so that two painters are never active on the dialog together.
        CControlDialogView::paintEvent(event);
        vexo::qt::QPainterCanvas canvas(this);
        visual_.PaintLogo(canvas);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // The view does not test where the click fell; the model gets the point in the dialog's
        // pixel coordinates. As in dropEvent, the order is Collect(), the model call, then Show(),
        // which also picks up a changed logo.
        const QPoint p = event->position().toPoint();
        Collect();
        visual_.OnDoubleClick(p.x(), p.y());
        Show();
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        // A drag with any URL is let in here, whatever their number or kind; the check on the
        // files comes at the drop.
        if (event->mimeData()->hasUrls()) event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override {
        std::vector<std::string> paths;
        for (const QUrl& url : event->mimeData()->urls()) {
            // A file that is not local counts, so that it makes the drop one of several.
            paths.push_back(url.isLocalFile() ? url.toLocalFile().toStdString() : std::string());
        }
        // One file that is not local ends here and never reaches the model. With two files, one of
        // them remote, the list holds a path and an empty string, and its size of 2 tells the
        // model that several were dropped.
        if (paths.size() == 1 && paths.front().empty()) return;
        Collect();
        visual_.OnDropFiles(paths);
        Show();
        event->acceptProposedAction();
    }

private:
    CVisualSettings& visual_;
    // Starts at -1 so that a version counted from 0 differs at the first Show().
    int shownLogo_ = -1;
};

// The about box: the edition logo of bitmap 613 in picture control 2101.
class CAboutView final : public CControlDialogView {
public:
    CAboutView(CAboutDlg& model, const std::vector<ControlSpec>& controls, QWidget* parent)
        : CControlDialogView(model, "About ZEM Software", 220, 110, controls, parent) {
        // The base constructor has created the listed controls by now, so the label can be looked
        // up by its id. The cast gives null for a missing control or one that is not a label, and
        // the picture is then skipped.
        if (auto* logo = qobject_cast<QLabel*>(GetDlgItem(CAboutDlg::kIdFirstLogo))) {
            const std::span<const uint8_t> bytes = vexo::FindResource("BITMAP", CAboutDlg::kLogoBitmap);
            QPixmap pixmap;
            // If the resource is missing or cannot be decoded, the label stays empty and the box
            // still opens. Otherwise the picture is fitted into the label without distortion: 200
            // by 100 pixels in a 120 by 120 label become 120 by 60.
            if (!bytes.empty() && pixmap.loadFromData(bytes.data(), static_cast<unsigned>(bytes.size())))
                logo->setPixmap(pixmap.scaled(logo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    }
};

}  // namespace

std::unique_ptr<QDialog> MakeProgramSettingsView(CDialogModel& model, QWidget* parent) {
    auto* dialog = dynamic_cast<CProgramSettings*>(&model);
    if (!dialog) return nullptr;  // another model of the template: the host cancels it
    // Each row gives the kind, the id, the text, then x, y, width and height. The unit label "ms"
    // has id 0 because nothing needs to find it.
    std::vector<ControlSpec> c = {
        {S::kLabel, 1148, "Communication Timeout:", 7, 9, 90, 8},
        {S::kEdit, CProgramSettings::kIdTimeout, "", 100, 7, 50, 12},
        {S::kLabel, 0, "ms", 154, 9, 20, 8},
    };
    // In the calls of this file the two numbers follow the dialog's size: its full width, and its
    // height less 20, here 180 and 50 - 20 = 30. Whoever resizes a dialog has to change both
    // places.
    AddOkCancel(c, 180, 30);
    return std::make_unique<CControlDialogView>(*dialog, "Program Settings", 180, 50, c, parent);
}

std::unique_ptr<QDialog> MakeRelaySettingsView(CDialogModel& model, QWidget* parent) {
    auto* dialog = dynamic_cast<CRelaySettings*>(&model);
    if (!dialog) return nullptr;  // another model of the template: the host cancels it
    // The cycle time is a static text, so the user cannot type into it. The scroll bar between the
    // two rows is missing here because the view's constructor adds it.
    std::vector<ControlSpec> c = {
        {S::kLabel, 1237, "Relay Cycle Time:", 7, 9, 80, 8},
        {S::kStatic, CRelaySettings::kIdCycleTime, "", 90, 7, 40, 12},
        {S::kLabel, 1238, "ms", 134, 9, 20, 8},
        {S::kLabel, 1236, "Relay Cycles:", 7, 40, 80, 8},
        {S::kDigits, CRelaySettings::kIdCycles, "", 90, 38, 40, 12},
    };
    AddOkCancel(c, 200, 60);
    return std::make_unique<CRelaySettingsView>(*dialog, c, parent);
}

std::unique_ptr<QDialog> MakeLanguageSettingsView(CDialogModel& model, QWidget* parent) {
    auto* dialog = dynamic_cast<CLanguageSettings*>(&model);
    if (!dialog) return nullptr;  // another model of the template: the host cancels it
    std::vector<ControlSpec> c = {
        {S::kLabel, 1761, "Language:", 7, 9, 50, 8},
        {S::kList, CLanguageSettings::kIdLanguage, "", 60, 7, 120, 12},
    };
    AddOkCancel(c, 190, 30);
    // This dialog needs no behaviour of its own, so the plain view serves it, as it does the
    // program settings.
    return std::make_unique<CControlDialogView>(*dialog, "Language settings", 190, 50, c, parent);
}

std::unique_ptr<QDialog> MakeVisualSettingsView(CDialogModel& model, QWidget* parent) {
    auto* dialog = dynamic_cast<CVisualSettings*>(&model);
    if (!dialog) return nullptr;  // another model of the template: the host cancels it
    using V = CVisualSettings;
    // The check boxes form a grid: the European units stand at x 12, the American ones at x 62,
    // with length at y 28 and force at y 42. They are four independent boxes as far as this list
    // goes. The logo has no row, since the view paints it.
    std::vector<ControlSpec> c = {
        {S::kGroup, 1764, "Display measurements", 4, 4, 112, 60},
        {S::kLabel, 1767, "European", 12, 16, 45, 8},
        {S::kLabel, 1766, "American", 62, 16, 45, 8},
        {S::kCheck, V::kIdMetricWay, "mm", 12, 28, 45, 10},
        {S::kCheck, V::kIdImperialWay, "Inch", 62, 28, 45, 10},
        {S::kCheck, V::kIdMetricForce, "kN", 12, 42, 45, 10},
        {S::kCheck, V::kIdImperialForce, "lb", 62, 42, 45, 10},
        {S::kLabel, 1763, "Print size:", 7, 74, 50, 8},
        {S::kEdit, V::kIdPrintSize, "", 60, 72, 30, 12},
        {S::kLabel, 10096, "%", 94, 74, 12, 8},
        {S::kGroup, 1303, "Process performance units (display)", 122, 4, 144, 86},
        {S::kLabel, 1306, "Shutheight:", 128, 18, 50, 8},
        {S::kList, V::kIdHeightCaptions, "", 128, 28, 130, 12},
        {S::kLabel, 1304, "Force:", 128, 42, 50, 8},
        {S::kList, V::kIdForceCaptions, "", 128, 52, 130, 12},
        {S::kLabel, 1305, "external Force:", 128, 66, 60, 8},
        {S::kList, V::kIdExternalForceCaptions, "", 128, 74, 130, 12},
        {S::kLabel, 1860, "Printout logo:\n(Dbl click or Drag&&Drop a file)", 146, 112, 120, 24},
        {S::kButton, V::kIdClear, "Clear", 146, 140, 50, 14},
    };
    AddOkCancel(c, 270, 195);
    return std::make_unique<CVisualSettingsView>(*dialog, c, parent);
}

std::unique_ptr<QDialog> MakeAboutView(CDialogModel& model, QWidget* parent) {
    auto* dialog = dynamic_cast<CAboutDlg*>(&model);
    if (!dialog) return nullptr;  // another model of the template: the host cancels it
    std::vector<ControlSpec> c;
    // The logo pictures lie on top of each other at the same place, one for each id in the range,
    // both ends included. The view loads a bitmap into the first of them.
    for (int id = CAboutDlg::kIdFirstLogo; id <= CAboutDlg::kIdLastLogo; ++id)
        c.push_back({S::kPicture, id, "", 7, 7, 60, 60});
    c.push_back({S::kLabel, CAboutDlg::kIdProduct, "Press Analyzer ZEM", 75, 9, 140, 8});
    c.push_back({S::kLabel, CAboutDlg::kIdVersion, "", 75, 21, 140, 8});
    c.push_back({S::kLabel, CAboutDlg::kIdNotice, "", 75, 33, 140, 48});
    // The about box has nothing to cancel, so it lists a single button itself instead of calling
    // AddOkCancel.
    c.push_back({S::kOk, CControlDialog::kIdOk, "OK", 165, 90, 50, 14});
    auto view = std::make_unique<CAboutView>(*dialog, c, parent);
    // Wrapping can be set only now, since the label does not exist until the view is built. The
    // notice has a height of 48 units, six times that of the one-line labels above it.
    if (auto* notice = qobject_cast<QLabel*>(view->GetDlgItem(CAboutDlg::kIdNotice)))
        notice->setWordWrap(true);
    return view;
}

}  // namespace zem::qt
