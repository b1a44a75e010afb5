// The ZEM7200 calibration dialog as the view runs it for command 32128:
// made over the view's display and device 1, run modally, and reached by
// the device task's page change and the display's refresh while it runs.
#pragma once

#include <memory>

class QWidget;

namespace zem {

class CDisplay;
class CHardware;
class ICalibrationWindow;

// The dialog with the parent window; the view deletes it after RunModal.
std::unique_ptr<ICalibrationWindow> CreateCalibrationWindow(CDisplay& display, CHardware& device,
                                                            QWidget* parent);

}  // namespace zem
