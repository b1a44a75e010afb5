/*
 * Keeps the print layout choice apart from its dialog: options go in first, opening yields the
 * entry to select, OK stores a checked layout, and ApplyPrintStyle turns an accepted choice into
 * the layouts to render.
 */
#include "zem/charts/print_style.h"

#include "zem/charts/plot_captions.h"

namespace zem {

namespace {
bool IsLayout(int entry) { return entry >= 0 && entry < kPrintLayoutCount; }
}  // namespace

std::array<std::string, kPrintLayoutCount> CPrintStyle::LayoutNames(const CPlotCaptions& captions) {
    std::array<std::string, kPrintLayoutCount> names;
    for (int i = 0; i < kPrintLayoutCount; ++i)
        names[size_t(i)] = captions.Text(kPrintLayoutTextIds[size_t(i)]);
    return names;
}

void CPrintStyle::SetOptions(uint8_t layout, bool printAllAllowed) {
    layout_ = layout;
    printAllAllowed_ = printAllAllowed;
}

int CPrintStyle::OnInitDialog() {
    printAll_ = 0;
    return IsLayout(layout_) ? layout_ : 0;
}

void CPrintStyle::OnPrintAll() {
    if (printAllAllowed_) printAll_ = 1 - printAll_;
}

void CPrintStyle::OnOK(int selectedEntry) {
    // The check comes before the narrowing cast: -1, as a list without a selection reports it,
    // would otherwise become 255 in a uint8_t.
    layout_ = uint8_t(IsLayout(selectedEntry) ? selectedEntry : 0);
    accepted_ = true;
}

std::vector<int> ApplyPrintStyle(const CPrintStyle& style, ReportLayoutChoice* kept) {
    if (!style.Accepted()) return {};
    if (kept) {
        kept->layout = style.Layout();
        kept->printAll = style.PrintAll();
    }
    if (style.PrintAll() == 1) return {0, 1, 2, 3};
    return {style.Layout()};
}

}  // namespace zem
