/*
 * Runs the receiving end of the bus: it marks itself in the folder as a member of one group,
 * answers calls for that group and accepts data blocks. A call that matches is answered with a
 * fresh ticket kept in answered_; a later data packet is accepted only if it carries a ticket
 * still kept there. Events go out through the owner control while the sender waits for the closing
 * packet. Waiting on the bus serves other requests too, so handlers can nest and the object may be
 * gone when a wait returns.
 */
#include "nexolink/ipcreceiver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "nexolink/ipcreceiverctl.h"
#include "platform/debug_sink.h"

namespace nexolink {

namespace {
constexpr size_t kMaxAnswered = 64;  // senders whose tickets are kept
}

CUtilWindowReceiver::CUtilWindowReceiver(CIPCReceiverCtrl* owner) : owner_(owner) { Create('r'); }

// created_ drops first because the broadcast waits on the bus, which can hand requests to this
// same endpoint; OnCall and OnData then return at once. DestroyWindow comes last, since the steps
// before it still need window_ and folder_.
CUtilWindowReceiver::~CUtilWindowReceiver() {
    if (created_) {
        // No call or data is taken from here on; then every sender hears of it.
        created_ = false;
        RemoveMark();
        BroadcastDestroyed();
    }
    DestroyWindow();
}

// The old mark is removed before groupName_ changes, so at most one mark exists per receiver.
// Giving the same name again does not retry a mark that failed; it reports the failure again.
bool CUtilWindowReceiver::SetGroupName(const std::string& name) {
    if (name != groupName_) {
        RemoveMark();
        groupName_ = name;
        AddMark();
    }
    return groupName_.empty() || groupName_.size() > wire::kMaxName || !groupMark_.empty();
}

void CUtilWindowReceiver::AddMark() {
    if (!created_ || groupName_.empty() || groupName_.size() > wire::kMaxName) return;
    // The mark reuses the endpoint name without its "r." prefix: window_ "r.12.7" gives
    // "g.<hash>.12.7", from which a sender can rebuild the endpoint to call.
    const std::string mark = "g." + GroupHash(groupName_) + "." + window_.substr(2);
    const std::string path = folder_ + "/" + mark;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // An entry that already exists counts as joined, because only the name matters; the file stays
    // empty.
    if (fd < 0 && errno != EEXIST) {
        vexo::DebugPrintf("Nexolink: cannot mark group at %s: %s\n", path.c_str(), std::strerror(errno));
        return;
    }
    if (fd >= 0) ::close(fd);
    groupMark_ = mark;
}

void CUtilWindowReceiver::RemoveMark() {
    if (groupMark_.empty()) return;
    ::unlink((folder_ + "/" + groupMark_).c_str());
    groupMark_.clear();
}

void CUtilWindowReceiver::OnRequest(int fd, const Packet& request) {
    switch (request.header.kind) {
        case wire::kCall:
            OnCall(fd, request);
            break;
        case wire::kData:
            OnData(fd, request);
            break;
        default:
            break;
    }
}

// Splits the payload at its first zero byte, so "s.12.7\0Sales" gives the sender "s.12.7" and the
// group "Sales". The mark holds only a hash, so the full name is compared here. A call that fails
// a check gets no reply.
void CUtilWindowReceiver::OnCall(int fd, const Packet& request) {
    if (!created_ || groupMark_.empty()) return;
    const std::string payload(request.payload.begin(), request.payload.end());
    const size_t zero = payload.find('\0');
    if (zero == std::string::npos) return;
    const std::string sender = payload.substr(0, zero);
    const std::string name = payload.substr(zero + 1);
    if (!IsEndpointName(sender, 's') || name.size() > wire::kMaxName || !SameGroupName(name, groupName_))
        return;

    // The ticket lets this sender's data in later.
    const uint64_t token = RandomId();
    // With 64 senders kept, a 65th pushes out the first in name order, not the oldest; that one's
    // data is refused until it calls again. A sender already listed just gets its ticket replaced.
    if (answered_.size() >= kMaxAnswered && !answered_.count(sender)) answered_.erase(answered_.begin());
    answered_[sender] = token;

    const uint64_t callId = request.header.callId;
    wire::Header reply;
    reply.callId = callId;
    reply.token = token;
    // Taken before the wait, because a nested request or event may destroy this receiver; no
    // member may be touched afterwards unless *alive still holds.
    auto alive = Alive();
    if (WritePacket(fd, wire::kReply, reply, nullptr, 0)) {
        // The caller handles the reply (onReceiverReply) before the call event fires here.
        Bus::Instance().Exchange(fd, [](const Packet*) { return true; });
    }
    if (!*alive) return;
    owner_->FireReceiveCall();
    // Built from locals only, so the sender is released even if the call event destroyed this
    // control.
    wire::Header done;
    done.callId = callId;
    WritePacket(fd, wire::kDone, done, nullptr, 0);
}

void CUtilWindowReceiver::OnData(int fd, const Packet& request) {
    if (!created_) return;
    const wire::Header& h = request.header;
    bool known = false;
    // The data packet carries no sender name, so its ticket is compared with each one kept.
    for (auto& [sender, token] : answered_) known = known || token == h.token;
    if (!known) {
        vexo::DebugPrintf("Nexolink: data from a sender that %s did not answer refused\n", window_.c_str());
        return;  // no acknowledgement: the sender's SendData sees the failure
    }
    wire::Header ack;
    ack.dataKind = 1;
    // Other data kinds are acknowledged with 1 too, but fire no event.
    if (h.dataKind == 0) {
        // ReadPacket guarantees payload.size() == h.size <= kMaxData.
        const int32_t size = static_cast<int32_t>(request.payload.size());
        // The buffer is kept while the size stays the same: blocks of 100 and 100 share it, a
        // following 40 reallocates. An empty block still gets one byte, so the event never sees a
        // null pointer.
        if (!copyBuffer_ || copySize_ != size) {
            copyBuffer_.reset();
            copyBuffer_.reset(new uint8_t[size > 0 ? size : 1]);
            copySize_ = size;
        }
        if (size > 0) std::memcpy(copyBuffer_.get(), request.payload.data(), static_cast<size_t>(size));
        // The next block overwrites or frees this buffer, so a handler must copy what it wants to
        // keep. The narrowing needs kMaxData to stay at or below 32767.
        owner_->FireReceiveData(copyBuffer_.get(), static_cast<int16_t>(size));
    }
    WritePacket(fd, wire::kDataAck, ack, nullptr, 0);
}

// Tells the senders one after another and waits for each to answer or close; a silent one can hold
// this up for the step time-out.
void CUtilWindowReceiver::BroadcastDestroyed() {
    for (const std::string& name : ListFolder(folder_)) {
        if (!IsEndpointName(name, 's')) continue;
        Socket s;
        ConnectResult r = ConnectEndpoint(folder_, name, s);
        if (r == ConnectResult::Stale) {
            ::unlink((folder_ + "/" + name).c_str());  // its process ended without a word
            continue;
        }
        if (r != ConnectResult::Ok) continue;
        if (WritePacket(s.fd(), wire::kDestroyed, {}, window_.data(), window_.size()))
            Bus::Instance().Exchange(s.fd(), [](const Packet*) { return true; });
    }
}

}  // namespace nexolink
