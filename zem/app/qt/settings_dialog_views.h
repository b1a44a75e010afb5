// Views of the settings dialogs 117, 120, 125 and 126 and of the about box
// (100) over their models.
#pragma once

#include <QDialog>
#include <memory>

#include "zem/app/about_dialog.h"
#include "zem/app/settings_dialogs.h"

class QWidget;

namespace zem::qt {

std::unique_ptr<QDialog> MakeProgramSettingsView(CDialogModel& model, QWidget* parent);
std::unique_ptr<QDialog> MakeRelaySettingsView(CDialogModel& model, QWidget* parent);
std::unique_ptr<QDialog> MakeLanguageSettingsView(CDialogModel& model, QWidget* parent);
std::unique_ptr<QDialog> MakeVisualSettingsView(CDialogModel& model, QWidget* parent);
std::unique_ptr<QDialog> MakeAboutView(CDialogModel& model, QWidget* parent);

}  // namespace zem::qt
