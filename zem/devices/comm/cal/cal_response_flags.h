// Answer bookkeeping of a ZEM7200 (CAL) link: a sent and an answered byte
// for every command 0 to 1023 and index 0 to 999, which the tools that send
// long request chains poll; and CDeviceRequest, one node of such a chain.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zem {

class CResponseFlags {
public:
    static constexpr int kCommands = 1024;
    static constexpr int kIndexes = 1000;
    static constexpr size_t kSize = static_cast<size_t>(kCommands) * kIndexes * 2;  // 2,048,000 bytes

    CResponseFlags();
    // Only commands 0 to 1023 and indexes 0 to 999 have a slot; anything
    // else is never marked, taken or cleared.
    void MarkSent(int command, int index);      // answer := 0, sent := 1
    void MarkReceived(int command, int index);  // answer := 1
    // True (and the slot emptied) when an answer is there.
    bool TakeReceived(int command, int index);
    void Clear(int command, int index);
    void ClearAll();
    bool IsSent(int command, int index) const;

private:
    static bool HasSlot(int command, int index) {
        return command >= 0 && command < kCommands && index >= 0 && index < kIndexes;
    }
    static size_t Slot(int command, int index) {
        return static_cast<size_t>(command) * (kIndexes * 2) + static_cast<size_t>(index) * 2;
    }
    std::vector<uint8_t> table_;
};

// One request of a chain. The first node owns the chain.
struct CDeviceRequest {
    char Text[100] = {};
    bool Done = false;
    int32_t Mode = 0;
    int32_t Command = 0;
    int32_t Index = 0;
    int32_t Value = 0;
    int32_t DataLength = 0;
    uint8_t Flag = 0;
    bool HasData = false;
    std::unique_ptr<uint8_t[]> Data;  // DataLength bytes and a zero byte
    std::unique_ptr<CDeviceRequest> Next;
    std::unique_ptr<CDeviceRequest> Other;
    uint8_t Reserved = 0;
    int32_t WaitCount = 0;
    int32_t WaitLimit = 0;
    int32_t MaxCount = 0;

    CDeviceRequest() = default;
    ~CDeviceRequest();
    CDeviceRequest(const CDeviceRequest&) = delete;
    CDeviceRequest& operator=(const CDeviceRequest&) = delete;

    // A request sent with its data (a negative length counts as none).
    void InitWithData(int32_t mode, int32_t command, int32_t index, const void* data, int32_t length);
    void Init(int32_t mode, int32_t command, int32_t index, int32_t value, uint8_t flag);
    // Frees the followers (each with its own) and the data. Iterative, so a
    // chain of any length is freed without deep recursion.
    void Release();
};

}  // namespace zem
