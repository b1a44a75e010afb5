/*
 * Writes a Python script beside the workbook, runs it through the shell and hands back what it
 * printed, so that a workbook is checked by a reader other than the code that made it.
 */
#include "tests/support/xlrd_dump.h"

#include <cstdio>
#include <fstream>

namespace vexo::test {

namespace {

const char* kXlrdScript = R"(import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
summary = len(sys.argv) > 2
print("biff %d" % book.biff_version)
for sh in book.sheets():
    print("sheet %r %d %d" % (sh.name, sh.nrows, sh.ncols))
    if summary:
        counts = {}
        for r in range(sh.nrows):
            for t in sh.row_types(r):
                counts[t] = counts.get(t, 0) + 1
        print("types %r" % sorted(counts.items()))
        print("last %r" % (sh.row_values(sh.nrows - 1),))
        continue
    for r in range(sh.nrows):
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            if cell.ctype != xlrd.XL_CELL_EMPTY:
                print("cell %d %d %d %r" % (r, c, cell.ctype, cell.value))
)";

}  // namespace

std::string XlrdDump(const std::string& path, bool summary) {
    const std::string script = path + ".py";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before python opens it.
    std::ofstream(script, std::ios::binary | std::ios::trunc) << kXlrdScript;
    const std::string cmd = "PYTHONIOENCODING=utf-8 /usr/bin/python3 '" + script + "' '" + path + "'" +
                            (summary ? " summary" : "") + " 2>&1";
    std::string out;
    // When popen fails the result stays empty. The exit status is not looked at, so a failing
    // script shows only in its text.
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    std::remove(script.c_str());
    return out;
}

}  // namespace vexo::test
