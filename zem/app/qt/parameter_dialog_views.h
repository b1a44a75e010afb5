// Views of the measuring-parameter dialogs 124, 110 and 105 over their models.
#pragma once

#include <QDialog>
#include <memory>

#include "zem/app/parameter_dialogs.h"

class QWidget;

namespace zem::qt {

std::unique_ptr<QDialog> MakeSetupZEMView(CDialogModel& model, QWidget* parent);
std::unique_ptr<QDialog> MakeStandardParametersView(CDialogModel& model, QWidget* parent);
std::unique_ptr<QDialog> MakeDevicePeakForceView(CDialogModel& model, QWidget* parent);

}  // namespace zem::qt
