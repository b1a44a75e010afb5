// The logging part of the QMV data page: the cycle counter, the switch
// "Qmv Results" and the results sheet (row 1 headings, row k + 1 the cycle
// with counter k).
#pragma once

#include <cstdint>
#include <functional>

#include "vekstation/vek/Workbook.h"

namespace vek {

class TQmvResults;

class TfraQmvDataPanel {
public:
    // The counter's spin edit is bounded, so row counter + 1 always lies
    // below the headings and inside 32 bits.
    static constexpr int32_t kCounterMax = 2147483646;

    TfraQmvDataPanel() { Reset(); }

    // Counter 0; the book cleared to one sheet "Qmv Results" with columns 1
    // and 2 1500 wide and the headings in row 1; "Qmv Results" on.
    void Reset();
    void SetResultsOn(bool on);
    bool ResultsOn() const { return resultsOn_; }
    // The spin edit (clamped to 0..kCounterMax).
    void SetCycleCounter(int64_t n);
    int32_t CycleCounter() const { return counter_; }
    void NextCycle() { SetCycleCounter(static_cast<int64_t>(counter_) + 1); }
    // Row counter + 1: the counter, FP, RU1..RUO, RS1..RSO.
    void LogResults(const TQmvResults& results);

    TWorkbook Book;
    // Runs after the counter or the switch changed (the view).
    std::function<void()> OnChanged;

private:
    void Changed();
    int32_t counter_ = 0;
    bool resultsOn_ = true;
};

}  // namespace vek
