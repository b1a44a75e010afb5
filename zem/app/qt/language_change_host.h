// What a change of language does to the main window and the view: the menu
// and the curve bar translated by control id, the device captions, the
// redraw and the open windows of the view translated anew.
#pragma once

#include "zem/app/settings_dialogs.h"

namespace zem {
class CLanguageStore;
class CZEMView;
}  // namespace zem

namespace zem::qt {

class CMainFrame;

class CFrameLanguageHost final : public ILanguageChangeHost {
public:
    CFrameLanguageHost(CMainFrame& frame, CZEMView& view, CLanguageStore& store);
    void TranslateMainMenu() override;
    void RefreshDeviceCaptions() override;
    void UpdateDisplay(unsigned flags) override;
    void TranslateDialogBar() override;
    void RetranslateOpenWindows() override;

private:
    CMainFrame& frame_;
    CZEMView& view_;
    CLanguageStore& store_;
};

}  // namespace zem::qt
