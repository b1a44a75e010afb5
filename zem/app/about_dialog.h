// Dialog 100, the about box: the program version, the product name, a notice
// and the edition logo of picture control 2101 (its four siblings stay hidden).
#pragma once

#include "zem/app/control_dialog.h"

namespace zem {

// The program's version.
inline constexpr int kProgramVersionMajor = 2, kProgramVersionMinor = 1, kProgramVersionBuild = 23;

class CAboutDlg : public CControlDialog {
public:
    static constexpr int kTemplateId = 100;
    enum : int {
        kIdVersion = 1259,
        kIdProduct = 1226,
        kIdNotice = 1156,
        kIdFirstLogo = 2101,
        kIdLastLogo = 2105
    };
    static constexpr int kLogoBitmap = 613;

    CAboutDlg() : CControlDialog(kTemplateId) {}
    void OnInitDialog() override;
    bool OnOK() override { return true; }
};

}  // namespace zem
