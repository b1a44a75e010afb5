/*
 * Keeps the one host pointer for modal dialogs and falls back to a built-in host that logs the
 * template id, so DialogHost has an answer before one is set.
 */
#include "zem/app/dialog_host.h"

#include "platform/debug_sink.h"
#include "platform/user_prompt.h"

namespace zem {

namespace {

class CancellingHost final : public IDialogHost {
public:
    int DoModal(CDialogModel& dialog) override {
        vexo::DebugPrintf("dialog %d: no view, cancelled", dialog.TemplateId());
        return vexo::IDCANCEL;
    }
};

CancellingHost g_cancelling;
IDialogHost* g_host = nullptr;

}  // namespace

void SetDialogHost(IDialogHost* host) { g_host = host; }

IDialogHost& DialogHost() { return g_host ? *g_host : g_cancelling; }

}  // namespace zem
