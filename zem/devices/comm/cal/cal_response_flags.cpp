/*
 * Keeps two bytes per command and index in one flat table, and fills and frees the request nodes
 * of a chain. Marking a request as sent opens a slot, marking it as received completes it, and
 * taking the answer empties it for the next round. Commands or indexes without a slot fall through
 * with no effect, so callers need no range check of their own.
 */
#include "zem/devices/comm/cal/cal_response_flags.h"

#include <cstring>

namespace zem {

CResponseFlags::CResponseFlags() : table_(kSize, 0) {}

void CResponseFlags::MarkSent(int command, int index) {
    if (!HasSlot(command, index)) return;
    const size_t s = Slot(command, index);
    // The answer byte goes first, so that an answer left from an earlier request is not taken for
    // this one. Command 2, index 3 has its sent byte at 2 * 2000 + 6 = 4006 and its answer byte at
    // 4007.
    table_[s + 1] = 0;
    table_[s] = 1;
}

void CResponseFlags::MarkReceived(int command, int index) {
    if (!HasSlot(command, index)) return;
    // The sent byte is neither checked nor changed, so an answer without a preceding MarkSent can
    // still be taken.
    table_[Slot(command, index) + 1] = 1;
}

bool CResponseFlags::TakeReceived(int command, int index) {
    if (!HasSlot(command, index)) return false;
    const size_t s = Slot(command, index);
    if (!table_[s + 1]) return false;
    // Emptying both bytes hands an answer out once; the next call returns false until MarkReceived
    // runs again.
    table_[s] = 0;
    table_[s + 1] = 0;
    return true;
}

void CResponseFlags::Clear(int command, int index) {
    if (!HasSlot(command, index)) return;
    const size_t s = Slot(command, index);
    table_[s] = 0;
    table_[s + 1] = 0;
}

void CResponseFlags::ClearAll() { std::memset(table_.data(), 0, table_.size()); }

bool CResponseFlags::IsSent(int command, int index) const {
    return HasSlot(command, index) && table_[Slot(command, index)] != 0;
}

CDeviceRequest::~CDeviceRequest() { Release(); }

void CDeviceRequest::InitWithData(int32_t mode, int32_t command, int32_t index, const void* data,
                                  int32_t length) {
    // Frees the old buffer before the copy below, so data must not point into this node's own
    // Data.
    Release();
    Mode = mode;
    Command = command;
    Index = index;
    Value = 0;
    Flag = 0;
    HasData = true;
    const int32_t count = data && length > 0 ? length : 0;
    // The extra byte holds the closing zero and keeps Data non-null: a null pointer or a length of
    // -5 gives count 0 and a buffer of one zero byte.
    Data = std::make_unique<uint8_t[]>(static_cast<size_t>(count) + 1);
    if (count) std::memcpy(Data.get(), data, static_cast<size_t>(count));
    Data[static_cast<size_t>(count)] = 0;
    DataLength = count;
    Done = false;
    Reserved = 0;
    std::memset(Text, 0, sizeof Text);
    WaitCount = WaitLimit = MaxCount = 0;
}

void CDeviceRequest::Init(int32_t mode, int32_t command, int32_t index, int32_t value, uint8_t flag) {
    Release();
    Mode = mode;
    Command = command;
    Index = index;
    Value = value;
    Flag = flag;
    HasData = false;
    DataLength = 0;
    Done = false;
    Reserved = 0;
    std::memset(Text, 0, sizeof Text);
    WaitCount = WaitLimit = MaxCount = 0;
}

void CDeviceRequest::Release() {
    // Move every follower onto one list and free them one by one, each with
    // its own followers detached first.
    std::vector<std::unique_ptr<CDeviceRequest>> pending;
    if (Next) pending.push_back(std::move(Next));
    if (Other) pending.push_back(std::move(Other));
    while (!pending.empty()) {
        // The node dies at the end of this pass, after its followers have moved to the list, so
        // the Release in its destructor finds none to descend into.
        std::unique_ptr<CDeviceRequest> node = std::move(pending.back());
        pending.pop_back();
        if (node->Next) pending.push_back(std::move(node->Next));
        if (node->Other) pending.push_back(std::move(node->Other));
    }
    Data.reset();
}

}  // namespace zem
