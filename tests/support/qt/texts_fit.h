// Finds the texts of a window that do not fit their controls: static texts,
// check boxes, radio buttons, push buttons and combo entries measured with
// the control's own font against the control's geometry, as they are drawn.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace zem::test {

// One line per cut text: "<kind> <control id> '<text>' needs <n> px, has <m> px".
// Hidden controls and controls without text are skipped.
std::vector<std::string> TextsThatDoNotFit(const QWidget* window);

}  // namespace zem::test
