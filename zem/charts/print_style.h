// The print layout choice (dialog 116 "Print-Layout") as a model: which of
// the four report layouts to print or export, or all of them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zem {

class CPlotCaptions;

// Report layouts, the entries of the layout list in this order.
enum PrintLayout : int {
    kLayoutPeakHistory = 0,            // 1747 "History of Peak-Values"
    kLayoutActualCurves = 1,           // 1748 "Actual Curves"
    kLayoutStatistics = 2,             // 1749 "Statistics"
    kLayoutGaussianDistributions = 3,  // 1989 "Gaussian distributions"
};
constexpr int kPrintLayoutCount = 4;
// Text ids of the layout names, by layout.
constexpr std::array<int, kPrintLayoutCount> kPrintLayoutTextIds = {1747, 1748, 1749, 1989};

class CPrintStyle {
public:
    static constexpr int kDialogId = 116;
    static constexpr int kStyleLabelId = 1276;
    static constexpr int kLayoutListId = 1223;
    static constexpr int kPrintAllId = 1819;

    // The layout names from the caption table, by layout.
    static std::array<std::string, kPrintLayoutCount> LayoutNames(const CPlotCaptions& captions);

    // Presets the layout and whether "Print all..." may be used; before the
    // dialog runs.
    void SetOptions(uint8_t layout, bool printAllAllowed);

    // Opening: the entry to select (the preset; entry 0 for a preset outside
    // the layouts) and a clear "Print all...".
    int OnInitDialog();
    // A click on "Print all...": toggles it while it is allowed.
    void OnPrintAll();
    // The list is greyed while all layouts are chosen.
    bool ListEnabled() const { return printAll_ == 0; }
    // OK with the list's selection; a selection outside the layouts gives 0.
    void OnOK(int selectedEntry);
    void OnCancel() {}

    uint8_t Layout() const { return layout_; }
    bool Accepted() const { return accepted_; }
    int PrintAll() const { return printAll_; }
    bool PrintAllAllowed() const { return printAllAllowed_; }

private:
    uint8_t layout_ = 0;
    bool accepted_ = false;
    int printAll_ = 0;
    bool printAllAllowed_ = false;
};

// What the report commands keep between runs: the last accepted layout (the
// next preset) and the print-all flag.
struct ReportLayoutChoice {
    uint8_t layout = 0;
    int printAll = 0;
};

// After the dialog: when it was accepted, keeps its layout and print-all flag
// and returns the layouts to render (the chosen one, or all four); when not,
// returns none and keeps the choice as it was.
std::vector<int> ApplyPrintStyle(const CPrintStyle& style, ReportLayoutChoice* kept);

}  // namespace zem
