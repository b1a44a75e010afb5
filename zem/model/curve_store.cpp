/*
 * Decides when changed rows are due for a commit. Changed() sets the waiting flag, CommitDue()
 * tests it together with the tick or the elapsed time, and Committed() clears it and restarts the
 * interval.
 */
#include "zem/model/curve_store.h"

#include "platform/clock.h"
#include "zem/model/data_object.h"

namespace zem {

CCurveStore::CCurveStore(vexo::IClock* clock, uint32_t intervalMs) : clock_(clock), intervalMs_(intervalMs) {}

uint64_t CCurveStore::NowMs() const { return (clock_ ? *clock_ : vexo::SystemClock()).NowMs(); }

bool CCurveStore::Write(CDataObject* session) {
    // A missing or unchanged session counts as written.
    if (!session || !session->HasUnsavedChanges()) return true;
    return session->Save(true, true);
}

bool CCurveStore::CommitDue(bool tick) {
    return waiting_ && (tick || NowMs() - lastCommitMs_ >= intervalMs_);
}

void CCurveStore::Committed() {
    waiting_ = false;
    lastCommitMs_ = NowMs();
}

}  // namespace zem
