// One line per shell dialog: the view that the program's host shows for its
// template.
#include "zem/app/qt/device_service_views.h"
#include "zem/app/qt/export_dialog_views.h"
#include "zem/app/qt/parameter_dialog_views.h"
#include "zem/app/qt/project_views.h"
#include "zem/app/qt/qt_dialog_host.h"
#include "zem/app/qt/session_dialog_views.h"
#include "zem/app/qt/settings_dialog_views.h"

namespace zem::qt {

// Ties each template id to the factory that builds its view. A factory such as MakeExportView
// receives a general CDialogModel and casts it to its own model class without a check, so a wrong
// pair here would still compile but give the view a model of another class.
void RegisterDialogViews() {
    RegisterDialogView(CSessions::kTemplateId, MakeSessionsView);
    RegisterDialogView(CSaveSession::kTemplateId, MakeSaveSessionView);
    RegisterDialogView(CSESSIONNOTES::kTemplateId, MakeSessionNotesView);
    RegisterDialogView(CSetupZEM::kTemplateId, MakeSetupZEMView);
    RegisterDialogView(CStandardParameters::kTemplateId, MakeStandardParametersView);
    RegisterDialogView(CDevicePeakForce::kTemplateId, MakeDevicePeakForceView);
    // These three entries call a function that returns the factory, while the other lines pass the
    // factory function itself. Their ids are written as numbers and must match the templates of
    // the calibration, firmware version and firmware update models.
    RegisterDialogView(114, CalibrationViewFactory());
    RegisterDialogView(109, FirmwareVersionViewFactory());
    RegisterDialogView(115, FirmwareUpdateViewFactory());
    RegisterDialogView(CProject::kTemplateId, MakeProjectView);
    RegisterDialogView(CProjects::kTemplateId, MakeProjectsView);
    RegisterDialogView(CDevicesDialogModel::kTemplateId, MakeDevicesView);
    RegisterDialogView(CDeviceSetupModel::kTemplateId, MakeDeviceSetupView);
    RegisterDialogView(CProgramSettings::kTemplateId, MakeProgramSettingsView);
    RegisterDialogView(CRelaySettings::kTemplateId, MakeRelaySettingsView);
    RegisterDialogView(CLanguageSettings::kTemplateId, MakeLanguageSettingsView);
    RegisterDialogView(CVisualSettings::kTemplateId, MakeVisualSettingsView);
    RegisterDialogView(CAboutDlg::kTemplateId, MakeAboutView);
    RegisterDialogView(CExport::kTemplateId, MakeExportView);
}

}  // namespace zem::qt
