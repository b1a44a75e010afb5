/*
 * Fills the about box as it opens: the version text, the notice and the choice of the logo left
 * visible.
 */
#include "zem/app/about_dialog.h"

#include <cstdio>

#include "zem/base/lang_lookup.h"

namespace zem {

void CAboutDlg::OnInitDialog() {
    char version[32];
    std::snprintf(version, sizeof version, "%d.%d.%d%s", kProgramVersionMajor, kProgramVersionMinor,
                  kProgramVersionBuild, "");
    std::string text = LookupLangText(kIdVersion, "Version: $$$$");
    const size_t at = text.find("$$$$");
    // The built-in text becomes "Version: 2.1.23"; a translation without the marker is shown as it
    // is.
    if (at != std::string::npos) text.replace(at, 4, version);
    SetText(kIdVersion, text);
    SetText(kIdNotice,
            "This program records and evaluates crimp force curves and crimp heights.\n"
            "Keep the measuring devices calibrated; results are only as good as the sensors.");
    for (int id = kIdFirstLogo + 1; id <= kIdLastLogo; ++id) SetVisible(id, false);
}

}  // namespace zem
