/*
 * Finds the receivers of a group by their marks in the bus folder, calls them one by one and
 * remembers the last that answered, with its ticket. SendData then opens a new connection to that
 * receiver and presents the ticket. A notice that any receiver has gone clears both, and a new
 * CallGroup is needed before data flows again.
 */
#include "nexolink/ipcsender.h"

#include <unistd.h>

#include <set>

#include "nexolink/ipcsenderctl.h"
#include "platform/debug_sink.h"

namespace nexolink {

CUtilWindowSender::CUtilWindowSender(CIPCSenderCtrl* owner) : owner_(owner) { Create('s'); }

CUtilWindowSender::~CUtilWindowSender() { DestroyWindow(); }

bool CUtilWindowSender::CallGroup(const std::string& name) {
    receiver_.clear();
    token_ = 0;
    if (!created_) return false;
    if (name.empty() || name.size() > wire::kMaxName) return true;
    const std::string hash = GroupHash(name);
    std::set<std::string> called;
    // Event handlers run inside CallOne and may delete this sender, so the flag is checked before
    // the loop touches a member again.
    auto alive = Alive();
    for (const std::string& entry : ListFolder(folder_)) {
        std::string markHash, receiver;
        // Marks are matched by hash alone; the receiver compares the full name itself.
        if (!ParseGroupMark(entry, &markHash, &receiver) || markHash != hash) continue;
        if (!called.insert(receiver).second) continue;
        CallOne(receiver, name, entry);
        if (!*alive || !created_) return true;  // destroyed by an event handler meanwhile
    }
    return true;
}

void CUtilWindowSender::CallOne(const std::string& receiver, const std::string& name,
                                const std::string& mark) {
    Socket s;
    ConnectResult r = ConnectEndpoint(folder_, receiver, s);
    // Missing means that only the mark is left to remove; Stale leaves the socket file as well.
    // Other failures leave both in place.
    if (r == ConnectResult::Stale || r == ConnectResult::Missing) {
        // The receiver's process ended without a word: clear what it left.
        if (r == ConnectResult::Stale) ::unlink((folder_ + "/" + receiver).c_str());
        ::unlink((folder_ + "/" + mark).c_str());
        return;
    }
    if (r != ConnectResult::Ok) return;

    const uint64_t callId = RandomId();
    std::string payload = window_;
    payload += '\0';
    payload += name;
    wire::Header call;
    call.callId = callId;
    if (!WritePacket(s.fd(), wire::kCall, call, payload.data(), payload.size())) return;

    auto alive = Alive();
    const int fd = s.fd();
    bool replied = false;
    Bus::Instance().Exchange(fd, [&](const Packet* p) {
        if (!p) return true;
        if (p->header.callId != callId) {
            vexo::DebugPrintf("Nexolink: answer to another call ignored\n");
            return true;
        }
        if (p->header.kind == wire::kReply && !replied) {
            replied = true;
            // Receiver and ticket are stored before the event, so a handler of onReceiverReply can
            // call SendData at once; the receiver recorded the ticket before it replied. With two
            // receivers answering in turn, the second one stays.
            if (*alive && created_) {
                receiver_ = receiver;
                token_ = p->header.token;
                owner_->FireReceiverReply();
            }
            // Sent even if the sender was destroyed meanwhile, because the receiver waits for it
            // before firing its own event. Only locals are used here.
            wire::Header ack;
            ack.callId = callId;
            WritePacket(fd, wire::kReplyAck, ack, nullptr, 0);
            return false;  // the receiver's call event still runs
        }
        return true;  // done, or anything else ends the call
    });
}

int32_t CUtilWindowSender::SendData(const void* data, int32_t size) {
    if (!created_ || receiver_.empty()) return 0;
    // A null pointer is accepted only with size 0, which sends a packet without payload.
    if (size < 0 || size > static_cast<int32_t>(wire::kMaxData) || (size > 0 && !data)) return 0;
    Socket s;
    ConnectResult r = ConnectEndpoint(folder_, receiver_, s);
    // The group mark stays behind; the next CallGroup for that group finds the endpoint Missing
    // and removes it.
    if (r == ConnectResult::Stale) ::unlink((folder_ + "/" + receiver_).c_str());
    if (r != ConnectResult::Ok) return 0;  // lost without an error, as to a window that is gone
    wire::Header h;
    h.token = token_;
    h.dataKind = 0;
    if (!WritePacket(s.fd(), wire::kData, h, data, static_cast<size_t>(size))) return 0;
    int32_t result = 0;
    // A time-out, a closed connection or a packet of another kind leaves the result at 0.
    Bus::Instance().Exchange(s.fd(), [&](const Packet* p) {
        if (p && p->header.kind == wire::kDataAck) result = static_cast<int32_t>(p->header.dataKind);
        return true;
    });
    return result;
}

// The acknowledgement follows the event, so the closing receiver waits until the handler has run.
// It needs only fd, not this object.
void CUtilWindowSender::OnRequest(int fd, const Packet& request) {
    if (request.header.kind != wire::kDestroyed || !created_) return;
    // Any receiver that goes away makes the sender forget its own.
    receiver_.clear();
    token_ = 0;
    owner_->FireReceiverDestroyed();
    WritePacket(fd, wire::kDestroyedAck, {}, nullptr, 0);
}

}  // namespace nexolink
