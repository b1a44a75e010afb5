/*
 * Wraps the modeless synchronisation dialog in the interface the view holds, forwarding the close
 * button and the finished state to the dialog's model.
 */
#include "zem/app/qt/sync_window.h"

#include "zem/app/app_view.h"
#include "zem/app/zem_view.h"
#include "zem/service/qt/sync_dialog.h"

namespace zem {

namespace {

class CSyncWindow final : public ISyncWindow {
public:
    explicit CSyncWindow(qt::CSync* dialog) : dialog_(dialog) {}
    ~CSyncWindow() override { delete dialog_; }

    // The destructor deletes the dialog too, so both pointers are dead after this call.
    void Destroy() override { delete this; }
    // The sources are given when the window is made.
    void SetSource(int) override {}
    bool IsFinished() const override { return dialog_->Model().IsClosing(); }
    void OnCloseButton() override { dialog_->Model().OnCloseButton(); }

private:
    qt::CSync* dialog_;
};

}  // namespace

ISyncWindow* CreateSyncWindow(DBChildren* projects, CHardware* device, IAppView* view,
                              vexo::IUiDispatcher* dispatcher, QWidget* parent) {
    auto* dialog = new qt::CSync(projects, device, dispatcher, parent);
    // The handler keeps the bare view pointer, so the view must outlive the dialog.
    if (view) dialog->Model().SetFinishedHandler([view] { view->OnSyncDevice(); });
    dialog->show();
    return new CSyncWindow(dialog);
}

}  // namespace zem
