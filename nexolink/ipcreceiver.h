// Receiver endpoint: joins a group, answers its calls and takes data blocks
// from the senders it answered.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "nexolink/ipcbase.h"

namespace nexolink {

class CIPCReceiverCtrl;

class CUtilWindowReceiver final : public CUtilWindowBase {
public:
    explicit CUtilWindowReceiver(CIPCReceiverCtrl* owner);
    ~CUtilWindowReceiver() override;

    // Joins the group `name`; an equal name changes nothing, an empty or
    // over-long one joins no group (no call is answered). False when a group
    // was asked for but cannot be joined (no endpoint or mark).
    bool SetGroupName(const std::string& name);

    const std::string& groupName() const { return groupName_; }
    // Folder entry that marks the group as joined; empty = no group ("atom 0").
    const std::string& groupMark() const { return groupMark_; }
    const uint8_t* copyBuffer() const { return copyBuffer_.get(); }
    int32_t copySize() const { return copySize_; }

    void OnRequest(int fd, const Packet& request) override;

private:
    void OnCall(int fd, const Packet& request);
    void OnData(int fd, const Packet& request);
    void AddMark();
    void RemoveMark();
    void BroadcastDestroyed();

    std::string groupName_;
    std::string groupMark_;
    CIPCReceiverCtrl* owner_;
    std::unique_ptr<uint8_t[]> copyBuffer_;
    int32_t copySize_ = 0;
    std::map<std::string, uint64_t> answered_;  // sender endpoint -> ticket of its last answered call
};

}  // namespace nexolink
