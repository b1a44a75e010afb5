// The independent reader of .xls workbooks in the tests: Debian's python3-xlrd,
// run by the system python.
#pragma once

#include <string>

namespace vexo::test {

// "biff <version>", then per sheet "sheet <name> <rows> <columns>" and every
// non-empty cell as "cell <row> <column> <xlrd type> <Python repr>"; with
// summary, per sheet the count of each cell type and the last row instead of
// the cells. Warnings and errors of xlrd come in the same text.
std::string XlrdDump(const std::string& path, bool summary = false);

}  // namespace vexo::test
