// The press controller's message queue: control commands of the user
// interface, press events and the main thread's press work, in one locked
// first-in-first-out list.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace vek {

class TVekJob;

// A queued message: a control command (Type, Value), a press event, or a
// piece of press work of the main thread.
struct TMsg {
    enum class Kind : uint8_t { ControlCmd, ControlEvent, Work };
    Kind kind = Kind::ControlCmd;
    uint8_t Type = 0;    // command: see TVekControlCmd
    uint16_t Value = 0;  // crimp set number of START_EXT, else 0
    uint8_t Event = 0;   // press event: see TVekControlEvent
    std::shared_ptr<TVekJob> Job;

    static TMsg Command(uint8_t type, uint16_t value = 0) {
        return {Kind::ControlCmd, type, value, 0, nullptr};
    }
    static TMsg PressEvent(uint8_t event) { return {Kind::ControlEvent, 0, 0, event, nullptr}; }
    static TMsg Work(std::shared_ptr<TVekJob> job) { return {Kind::Work, 0, 0, 0, std::move(job)}; }
};

// Any thread pushes; the controller thread pops.
class TMsgQueue {
public:
    void Push(const TMsg& msg);
    // The oldest message, or none when the queue is empty.
    std::optional<TMsg> Pop();
    size_t Count() const;

private:
    mutable std::mutex mutex_;
    std::deque<TMsg> messages_;
};

}  // namespace vek
