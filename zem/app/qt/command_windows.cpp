/*
 * Hands the view three callbacks that create Qt windows on demand. The print layout runner is
 * modal and returns its result through the style it was given. The debug opener makes a heap
 * object that belongs to the view's slot once OpenSlot succeeds, and the sync factory returns a
 * new window to its caller.
 */
#include "zem/app/qt/command_windows.h"

#include <QDialog>
#include <memory>

#include "zem/app/qt/sync_window.h"
#include "zem/app/zem_view.h"
#include "zem/base/debug_window.h"
#include "zem/charts/plot_captions.h"
#include "zem/charts/qt/print_style_dialog.h"
#include "zem/ui/qt/debug_dialog.h"

namespace zem::qt {

namespace {

// The debug window in the view's slot, held through the debug slot (the
// global flag and the trace's way in): its "Ok" clears the view's slot and
// goes; the view's shutdown destroys it.
class DebugSlotWindow final : public IViewWindow {
public:
    DebugSlotWindow(CZEMView& view, QWidget* parent)
        : view_(view), slot_([this, parent] { return CreateDebugWindow(parent, [this] { OnOk(); }); }) {}
    bool Open() { return slot_.Open(); }
    void Destroy() override { delete this; }
    void Retranslate(int textId) override {
        if (IDebugWindow* window = slot_.GetWindow()) window->Retranslate(textId);
    }

private:
    void OnOk() {
        // The debug slot and the view are told first and the delete comes last, because both calls
        // use members of this object.
        slot_.OnOk();
        view_.OnSlotClosed(kSlotDebug);
        delete this;
    }

    CZEMView& view_;
    CDebugWindowSlot slot_;
};

}  // namespace

void BindCommandWindows(CZEMView& view, QWidget* parent, vexo::IUiDispatcher* dispatcher,
                        const CPlotCaptions* captions) {
    view.SetPrintStyleRunner([parent, captions](CPrintStyle& style) {
        if (!captions) return false;
        CPrintStyleDialog dialog(*captions, parent);
        dialog.SetOptions(style.Layout(), style.PrintAllAllowed());
        const bool accepted = dialog.DoModal() == QDialog::Accepted;
        // The style is copied back even after Cancel; the result is true only when the dialog and
        // the style both report acceptance.
        style = dialog.Model();
        return accepted && style.Accepted();
    });
    view.SetDebugWindowOpener([&view, parent] {
        auto* window = new DebugSlotWindow(view, parent);
        // A failed Open skips OpenSlot, and either failure destroys the window here, since the
        // view has not taken it over.
        if (!window->Open() || !view.OpenSlot(kSlotDebug, window)) window->Destroy();
    });
    view.SetSyncWindowFactory([&view, parent, dispatcher](DBChildren* projects, CHardware* device) {
        return CreateSyncWindow(projects, device, &view, dispatcher, parent);
    });
}

}  // namespace zem::qt
