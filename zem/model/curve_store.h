// Measured curves on their way to the disk: a telegram that may have
// changed curve rows marks the store, and the rows that changed are written
// and committed (which syncs the file) when the interval has passed since the
// last commit, or at the next tick of the caller's timer; so a burst of crimps
// costs one write and commit an interval, and no crimp waits longer than the
// interval or a tick.
#pragma once

#include <cstdint>

namespace vexo {
class IClock;
}

namespace zem {

class CDataObject;

class CCurveStore {
public:
    static constexpr uint32_t kIntervalMs = 250;

    // Null: the program's clock (vexo::SystemClock).
    explicit CCurveStore(vexo::IClock* clock = nullptr, uint32_t intervalMs = kIntervalMs);

    void SetInterval(uint32_t ms) { intervalMs_ = ms; }
    // Rows may have changed since the last commit.
    void Changed() { waiting_ = true; }
    // Something waits for its commit, and the interval has passed (or a tick
    // asks): the caller writes the sessions, commits and calls Committed().
    bool CommitDue(bool tick);
    // Writes the session's rows that changed, with the rows of its child
    // lists; false when a row could not be written.
    static bool Write(CDataObject* session);
    // Any commit of the transaction: the written rows are on disk.
    void Committed();
    bool Waiting() const { return waiting_; }

private:
    uint64_t NowMs() const;

    vexo::IClock* clock_;
    uint32_t intervalMs_;
    uint64_t lastCommitMs_ = 0;
    bool waiting_ = false;
};

}  // namespace zem
