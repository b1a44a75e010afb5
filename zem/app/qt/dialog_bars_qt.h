// The three dialog bars of the main frame's band area: the curve bar
// (template 552: counters, relay and temperature texts, the two curve
// scroll bars), the device state bar (553: name and state buttons, the
// accumulator gauges) and the motor bar of a ZEM7200 (557: jog and preset
// buttons, force-position slider, force and height texts). Each one shows
// what its model decides; CQtDialogBars puts them into the frame's rows and
// serves the view's calls.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "zem/app/curve_bar_model.h"
#include "zem/app/dialog_bars.h"
#include "zem/app/motor_bar_model.h"
#include "zem/app/state_bar_model.h"
#include "zem/base/text_helpers.h"
#include "zem/ui/qt/lang_dialog.h"  // DialogUnits: the templates' dialog units in pixels

class QLabel;
class QPushButton;
class QScrollBar;

namespace zem {
class CZEMApp;
class IAppView;
}  // namespace zem

namespace zem::qt {

class CClrButton;
class CCustomDrawSliderCtrl;
class CMainFrame;
class PlotCanvasWidget;

// The main view of the bars' application (null while there is none).
using ViewSource = std::function<IAppView*()>;
// The session context of the view's display (null without view or context).
using ContextSource = std::function<CSessionContext*()>;

// A widget's text as a text control (labels and buttons).
class QtTextControl final : public ITextControl {
public:
    explicit QtTextControl(QWidget* widget) : widget_(widget) {}
    std::string GetText() const override;
    void SetText(const std::string& text) override;

private:
    QWidget* widget_;
};

class CMyDialogBar final : public QWidget, public ITextControlHost {
public:
    explicit CMyDialogBar(ViewSource view, QWidget* parent = nullptr);
    ~CMyDialogBar() override;

    ITextControl* GetTextControl(int id) override;
    void SetCompareCurveRange(int count);
    void SetMeasuredCurveRange(int count);
    void SetCurveScrollPos(int scrollBarId, int position);

    QScrollBar* ScrollBar(int id) const;
    const CCurveBarModel& Model() const { return model_; }

private:
    void OnAction(QScrollBar* bar, int id, int action);
    void OnRelease(QScrollBar* bar, int id);
    void Apply(QScrollBar* bar, int id, int code, int thumb);

    ViewSource view_;
    CCurveBarModel model_;
    QScrollBar* compare_ = nullptr;
    QScrollBar* measured_ = nullptr;
    std::map<int, std::unique_ptr<QtTextControl>> items_;
};

class CMyDialogBarMotor final : public QWidget {
public:
    explicit CMyDialogBarMotor(ContextSource context, QWidget* parent = nullptr);

    void InitControls();
    void UpdateForcePosition();
    void UpdateHeight();
    // A jog or preset button's command (the buttons' click handler).
    void OnButton(int id);

    QPushButton* Button(int id) const;
    CCustomDrawSliderCtrl* Slider() const { return slider_; }
    QLabel* ForceText() const { return forceText_; }
    QLabel* HeightText() const { return heightText_; }

private:
    CSessionContext* Context() const { return context_ ? context_() : nullptr; }

    ContextSource context_;
    CMotorBarModel model_;
    CCustomDrawSliderCtrl* slider_ = nullptr;
    QLabel* forceText_ = nullptr;
    QLabel* heightText_ = nullptr;
    std::map<int, QPushButton*> buttons_;
};

class CMyDialogStateBar final : public QWidget {
public:
    // externalDatabase: whether the application shows an external database.
    CMyDialogStateBar(std::function<bool()> externalDatabase, vexo::IClock* clock = nullptr,
                      QWidget* parent = nullptr);

    void InitControls();
    void UpdateState(CSessionContext* context);
    void RestoreGauges() { model_.RestoreGauges(); }
    void PresentGauges() { model_.PresentGauges(); }
    // The gauges paint in their own paint events: they are asked to repaint.
    void PaintGauges();

    // The shown text of a device's state button (1 or 2).
    std::string StateText(int device) const;
    CClrButton* ButtonWidget(int id) const;
    PlotCanvasWidget* GaugeWidget(int device) const { return device == 2 ? gauges_[1] : gauges_[0]; }
    CStateBarModel& Model() { return model_; }

private:
    void Show();

    std::function<bool()> externalDatabase_;
    CStateBarModel model_;
    std::map<int, CClrButton*> buttons_;
    std::array<PlotCanvasWidget*, 2> gauges_{};
};

// The bars in the frame's rows, for the application's view.
class CQtDialogBars final : public IDialogBars {
public:
    CQtDialogBars(CMainFrame* frame, CZEMApp* app);

    // The state bar's gauges and the motor bar's fonts and texts, once.
    void InitControls();

    ITextControlHost* CurveBarItems() override { return curveBar_; }
    void SetCompareCurveRange(int count) override { curveBar_->SetCompareCurveRange(count); }
    void SetMeasuredCurveRange(int count) override { curveBar_->SetMeasuredCurveRange(count); }
    void SetCurveScrollPos(int id, int position) override { curveBar_->SetCurveScrollPos(id, position); }
    void RestoreGauges() override { stateBar_->RestoreGauges(); }
    void UpdateState(CSessionContext* context) override { stateBar_->UpdateState(context); }
    void PresentGauges() override { stateBar_->PresentGauges(); }
    void PaintGauges() override { stateBar_->PaintGauges(); }
    void UpdateMotorForcePosition() override { motorBar_->UpdateForcePosition(); }
    void UpdateMotorHeight() override { motorBar_->UpdateHeight(); }

    CMyDialogBar* CurveBar() const { return curveBar_; }
    CMyDialogBarMotor* MotorBar() const { return motorBar_; }
    CMyDialogStateBar* StateBar() const { return stateBar_; }

private:
    CMyDialogBar* curveBar_;
    CMyDialogBarMotor* motorBar_;
    CMyDialogStateBar* stateBar_;
};

}  // namespace zem::qt
