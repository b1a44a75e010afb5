/*
 * Keeps one process-wide map from template ids to view factories and runs dialogs through it.
 * DoModal looks up the model's template, builds the view, runs it and translates Qt's result into
 * IDOK or IDCANCEL.
 */
#include "zem/app/qt/qt_dialog_host.h"

#include <map>

#include "platform/debug_sink.h"
#include "platform/user_prompt.h"

namespace zem::qt {

namespace {

std::map<int, DialogViewFactory>& Factories() {
    // Built on first use, so a registration during static initialisation also finds the map ready.
    static std::map<int, DialogViewFactory> factories;
    return factories;
}

}  // namespace

void RegisterDialogView(int templateId, DialogViewFactory factory) {
    Factories()[templateId] = std::move(factory);
}

bool HasDialogView(int templateId) { return Factories().count(templateId) != 0; }

int CQtDialogHost::DoModal(CDialogModel& dialog) {
    const auto it = Factories().find(dialog.TemplateId());
    if (it == Factories().end()) {
        vexo::DebugPrintf("dialog %d: no view, cancelled", dialog.TemplateId());
        return vexo::IDCANCEL;
    }
    std::unique_ptr<QDialog> view = it->second(dialog, parent_.data());
    if (!view) return vexo::IDCANCEL;
    const int code = view->exec();
    // Only Qt's two results are translated; a view's own end code reaches the caller as it is.
    if (code == QDialog::Accepted) return vexo::IDOK;
    if (code == QDialog::Rejected) return vexo::IDCANCEL;
    return code;
}

}  // namespace zem::qt
