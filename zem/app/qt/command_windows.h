// The windows and dialogs of the view's commands that only the Qt side can
// make: the print layout dialog of the report commands, the modeless debug
// window of 32145 and the synchronisation window of 32826, all beside the
// main window.
#pragma once

class QWidget;

namespace vexo {
class IUiDispatcher;
}

namespace zem {
class CPlotCaptions;
class CZEMView;
}  // namespace zem

namespace zem::qt {

// Gives the view its print layout runner (dialog 116 over the captions'
// layout names), debug window opener and sync window factory; parent is
// the main window. All must outlive the view's use of them.
void BindCommandWindows(CZEMView& view, QWidget* parent, vexo::IUiDispatcher* dispatcher,
                        const CPlotCaptions* captions);

}  // namespace zem::qt
