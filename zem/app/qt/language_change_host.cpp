/*
 * Carries out a language change on the main window: the menu bar and the curve bar row are wrapped
 * in short-lived window models for the language store to translate, and the other steps go to the
 * view.
 */
#include "zem/app/qt/language_change_host.h"

#include <QMenuBar>

#include "zem/app/qt/main_frame.h"
#include "zem/app/zem_view.h"
#include "zem/ui/language_store.h"
#include "zem/ui/qt/qt_translation.h"

namespace zem::qt {

CFrameLanguageHost::CFrameLanguageHost(CMainFrame& frame, CZEMView& view, CLanguageStore& store)
    : frame_(frame), view_(view), store_(store) {}

void CFrameLanguageHost::TranslateMainMenu() {
    QtMenuModel menu(frame_.menuBar());
    store_.TranslateMenu(&menu, 0);
}

void CFrameLanguageHost::RefreshDeviceCaptions() { view_.RefreshDeviceCaptions(); }

void CFrameLanguageHost::UpdateDisplay(unsigned flags) {
    // Without a display there is nothing to redraw.
    if (CDisplay* display = view_.Display()) display->Update(static_cast<int>(flags));
}

void CFrameLanguageHost::TranslateDialogBar() {
    if (QWidget* bar = frame_.CurveBar()) {
        QtWindowModel model(bar);
        store_.TranslateChildren(&model);
    }
}

void CFrameLanguageHost::RetranslateOpenWindows() { view_.RetranslateOpenWindows(); }

}  // namespace zem::qt
