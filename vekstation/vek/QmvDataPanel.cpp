/*
 * Keeps a cycle counter and writes one cycle's QMV results into the sheet row derived from it.
 * LogResults leaves the counter alone, so the caller must step it between cycles or the same row
 * is overwritten.
 */
#include "vekstation/vek/QmvDataPanel.h"

#include <algorithm>

#include "vekstation/vek/uQmvResults.h"

namespace vek {

void TfraQmvDataPanel::Reset() {
    counter_ = 0;
    Book.Clear();
    Book.SetSheetName(1, "Qmv Results");
    Book.SetNumSheets(1);
    resultsOn_ = true;
    Book.SelectSheet(1);
    Book.SetColWidth(1, 2, 1500);
    int col = 1;
    for (const char* heading : {"n", "FP", "RU1", "RU2", "RU3", "RUO", "RS1", "RS2", "RS3", "RSO"})
        Book.SetText(1, col++, heading);
    Changed();
}

void TfraQmvDataPanel::SetResultsOn(bool on) {
    resultsOn_ = on;
    Changed();
}

void TfraQmvDataPanel::SetCycleCounter(int64_t n) {
    // Clamping happens in 64 bits before the narrowing: NextCycle at 2147483646 passes 2147483647,
    // which clamps back, so the counter stays put instead of overflowing.
    counter_ = static_cast<int32_t>(std::clamp<int64_t>(n, 0, kCounterMax));
    Changed();
}

void TfraQmvDataPanel::LogResults(const TQmvResults& r) {
    Book.SelectSheet(1);
    const int row = counter_ + 1;
    int col = 1;
    for (int value : {static_cast<int>(counter_), int{r.FP}, int{r.RU1}, int{r.RU2}, int{r.RU3}, int{r.RUO},
                      int{r.RS1}, int{r.RS2}, int{r.RS3}, int{r.RSO}})
        Book.SetNumber(row, col++, value);
}

void TfraQmvDataPanel::Changed() {
    if (OnChanged) OnChanged();
}

}  // namespace vek
