// Bounded retry of SQLite calls that report the database busy. Every pause
// goes through the program clock; the busy handler's own pauses count
// against the same budget.
#pragma once

#include <sqlite3.h>

#include <cstdint>

#include "platform/clock.h"

namespace zem {

// Longest time one SQLite call is retried while another connection keeps the
// database busy.
inline constexpr uint64_t kBusyBudgetMs = 5000;

// Runs `call` until it returns something other than SQLITE_BUSY, pausing
// pauseMs between tries; gives up (returning SQLITE_BUSY) when the budget is
// spent or, with maxAttempts above 0, after that many tries.
template <class Call>
int RetryWhileBusy(Call&& call, uint64_t pauseMs = 1, uint64_t budgetMs = kBusyBudgetMs,
                   int maxAttempts = 0) {
    int rc = call();
    if (rc != SQLITE_BUSY) return rc;
    // The budget counts from the end of the first try, which includes one
    // pause of the busy handler.
    vexo::IClock& clock = vexo::SystemClock();
    const uint64_t start = clock.NowMs();
    for (int attempt = 1; rc == SQLITE_BUSY; ++attempt) {
        if (maxAttempts > 0 && attempt >= maxAttempts) break;
        if (clock.NowMs() - start >= budgetMs) break;
        clock.SleepMs(pauseMs);
        rc = call();
    }
    return rc;
}

}  // namespace zem
