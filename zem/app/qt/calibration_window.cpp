/*
 * Wraps the calibration dialog in the interface through which the view runs it and reaches it from
 * outside. RunModal blocks inside the dialog's event loop, and the other calls go straight to the
 * dialog's model while that loop runs.
 */
#include "zem/app/qt/calibration_window.h"

#include "zem/app/zem_view.h"
#include "zem/service/qt/calibration_dialog.h"

namespace zem {

namespace {

class CCalibrationWindow final : public ICalibrationWindow {
public:
    // Taking references and passing on their addresses means the dialog is never handed a null
    // display or device.
    CCalibrationWindow(CDisplay& display, CHardware& device, QWidget* parent)
        : dialog_(&display, &device, parent) {}

    int RunModal() override { return dialog_.exec(); }
    void RequestPageValues() override { dialog_.Model().RequestPageValues(); }
    bool IsClosing() const override { return dialog_.Model().Leaving(); }
    // The display's refresh after a telegram: a failure of the dialog's
    // refresh does not reach the display.
    void RefreshPageValues() override {
        try {
            dialog_.Model().RefreshPageValues();
        } catch (...) {
        }
    }

private:
    qt::CALCalibration dialog_;
};

}  // namespace

std::unique_ptr<ICalibrationWindow> CreateCalibrationWindow(CDisplay& display, CHardware& device,
                                                            QWidget* parent) {
    return std::make_unique<CCalibrationWindow>(display, device, parent);
}

}  // namespace zem
