// The function page "Crimp Position" over TfraCrimpPosition: the nominal
// position's vertical track bar (1000 µm at the top, 0 µm at the bottom)
// with its step buttons and "Qmv-Teach", the actual values, the cycle series
// and the log table with "Clear".
#pragma once

#include <QWidget>

#include "vekstation/vek/uCrimpPositionControl.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;

namespace vexo {
class ITimerHost;
class IUiDispatcher;
class IUserPrompt;
}  // namespace vexo

namespace vek {

class TRepeatControlView;
class TWorkbookView;

class TCrimpPositionView : public QWidget {
    Q_OBJECT
public:
    // The dispatcher and the timer host outlive the view; the prompt shows
    // press errors (the program-wide one when null).
    TCrimpPositionView(vexo::IUiDispatcher& ui, vexo::ITimerHost& timers, vexo::IUserPrompt* prompt = nullptr,
                       QWidget* parent = nullptr);
    ~TCrimpPositionView() override;
    // Binds the page; the bar follows the press's position without writing.
    void Show(TVekController* controller);
    void ShowModel();

    TfraCrimpPosition& Model() { return model_; }
    QCheckBox* ckDebugQmvTeach = nullptr;
    QToolButton* SbIncreaseCrimpheight = nullptr;
    QToolButton* SbDecreaseCrimpheight = nullptr;
    QSlider* CrimpPositionTrackBar = nullptr;
    QLineEdit *edNominalCrimpPosition_um = nullptr, *edNominalCrimpPosition_Inc = nullptr;
    QLineEdit *edDebugPeakForce = nullptr, *edActualCrimpPosition_um = nullptr,
              *edActualCrimpPosition_Inc = nullptr;
    QLineEdit* edDifferenceCrimpPosition_inc = nullptr;
    QLineEdit *ed_i2t_mot = nullptr, *ed_ths = nullptr, *ed_UKZ = nullptr, *edRSO = nullptr;
    TRepeatControlView* fraRepeatControl1 = nullptr;
    TWorkbookView* F1Book1 = nullptr;
    QPushButton* btClear = nullptr;

private:
    // A user's move or step: the press write, its failure in an error box.
    template <class Fn>
    void UserAction(Fn&& fn);

    TfraCrimpPosition model_;
    vexo::IUserPrompt* prompt_;
};

}  // namespace vek
