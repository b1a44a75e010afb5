// One line per shell dialog: the view that the program's host shows for its
// template.
#include "zem/app/qt/qt_dialog_host.h"

namespace zem::qt {

void RegisterDialogViews() {
}

}  // namespace zem::qt
