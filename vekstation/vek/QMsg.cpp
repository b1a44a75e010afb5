/*
 * A locked list that hands messages between threads in arrival order; no call waits for a message,
 * so an empty queue answers at once.
 */
#include "vekstation/vek/QMsg.h"

namespace vek {

void TMsgQueue::Push(const TMsg& msg) {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(msg);
}

std::optional<TMsg> TMsgQueue::Pop() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (messages_.empty()) return std::nullopt;
    TMsg msg = messages_.front();
    messages_.pop_front();
    return msg;
}

size_t TMsgQueue::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.size();
}

}  // namespace vek
