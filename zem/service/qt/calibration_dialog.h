// The ZEM7200 calibration and service dialog (556) over its model: the
// seven tab pages built in code on a CMyTabCtrl (control 1828) with their
// German texts, the page controls under their global ids, the diagram of
// pages 1 to 5 in control 129, the wait window while the service mode is
// entered or left, and the modal messages. Escape and the close box only
// start the leave step, and do nothing while a chain of requests runs; the
// model ends the dialog.
#pragma once

#include <QPointer>
#include <map>
#include <memory>

#include "platform/qt/timer_host.h"
#include "zem/service/calibration_dialog.h"
#include "zem/ui/qt/lang_dialog.h"
#include "zem/ui/qt/message_dialog.h"

class QCloseEvent;
class QTreeWidget;

namespace zem {
class CDisplay;
}

namespace zem::qt {

class CMyTabCtrl;
class PlotCanvasWidget;

class CALCalibration final : public CLangDialog, public ICalibrationView, public ICalibrationDialogHost {
public:
    // display may be null; device is device 1 of its session context (kind 14).
    CALCalibration(CDisplay* display, CHardware* device, QWidget* parent = nullptr);
    ~CALCalibration() override;

    CALCalibrationModel& Model() { return *model_; }
    const CALCalibrationModel& Model() const { return *model_; }
    CMyTabCtrl* TabControl() const { return tab_; }

    // ---- ICalibrationView ----
    ITextControl* GetTextControl(int id) override;
    int CurrentPage() const override;
    bool HasControl(int id) const override;
    void SetCheck(int id, bool checked) override;
    int GetComboSel(int id) const override;
    void SetComboSel(int id, int index) override;
    void ResetComboContent(int id) override;
    void AddComboItem(int id, const std::string& text) override;
    void SetSliderRange(int id, int minimum, int maximum) override;
    void SetSliderPos(int id, int position) override;
    IListRows* GetList(int id) override;

    // ---- ICalibrationDialogHost ----
    void EnableDialog(bool enable) override;
    void SetWaitCursor(bool on) override;
    void ShowWaitWindow(const std::string& text) override;
    void CloseWaitWindow() override;
    void ShowMessage(const std::string& text) override;
    void SelectPage(int page) override;
    IPlotWindow* DiagramWindow(int* width, int* height) override;
    void Activate() override;
    void EndDialog(int code) override;

    CMessage* WaitWindow() const { return wait_; }

protected:
    bool OnInitDialog() override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildPages();
    QWidget* Control(int id) const;

    vexo::qt::QtTimerHost timers_;
    CMyTabCtrl* tab_ = nullptr;
    std::map<int, PlotCanvasWidget*> diagrams_;  // by page
    std::map<int, std::unique_ptr<ITextControl>> texts_;
    std::map<int, std::unique_ptr<IListRows>> lists_;
    QPointer<CMessage> wait_;
    bool waitCursor_ = false;
    std::unique_ptr<CALCalibrationModel> model_;
};

}  // namespace zem::qt
