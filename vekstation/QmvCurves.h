// The window "Qmv Curves": "Get Curves" fetches the last crimp's force curve
// and the QMV reference curve of the main form's press into the force-curve
// chart; "Y Axis in [N]" and "Stiffnes" below it. Not modal.
#pragma once

#include <QWidget>
#include <functional>

#include "vekstation/vek/QmvCurves.h"

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace vexo {
class IUserPrompt;
}

namespace vek {

class TfraChartForceCurveView;
class TvekFunctionsPress;

class TfrmQmvCurves : public QWidget {
    Q_OBJECT
public:
    // `press` gives the main form's press object at the time of a click
    // (null when there is none); the prompt shows press errors (the
    // program-wide one when null).
    explicit TfrmQmvCurves(std::function<TvekFunctionsPress*()> press, vexo::IUserPrompt* prompt = nullptr,
                           QWidget* parent = nullptr);

    // "Get Curves" with the hourglass, restored on every path.
    void btGetCurvesClick();
    void ShowModel();

    TQmvCurves& Model() { return model_; }
    // The window it is centred on when first shown: this one, else the
    // parent's window.
    QWidget* CentreOn = nullptr;
    TfraChartForceCurveView* fraChartForceCurve = nullptr;
    QPushButton* btGetCurves = nullptr;
    QPushButton* btClose = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* cbYAxisScale = nullptr;
    QCheckBox* cbStiffnes = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<TvekFunctionsPress*()> press_;
    vexo::IUserPrompt* prompt_;
    TfraChartForceCurveView* chart_;
    TQmvCurves model_;
    bool placed_ = false;
};

}  // namespace vek
