// Packets of the Nexolink bus. Every packet is one SOCK_SEQPACKET message: a
// fixed header followed by exactly header.size payload bytes (host byte order;
// both ends run on this machine).
//
//   call       sender -> receiver   callId, payload "<sender endpoint>\0<group name>"
//   reply      receiver -> sender   callId, token (the sender's ticket for data)
//   reply ack  sender -> receiver   callId, after onReceiverReply ran
//   done       receiver -> sender   callId, after OnReceiveCall ran
//   data       sender -> receiver   token, dataKind (dwData), payload = the block
//   data ack   receiver -> sender   dataKind = result, after OnReceiveData ran
//   destroyed  receiver -> sender   payload "<receiver endpoint>"
//   destroyed ack                   after OnReceiverDestroyed ran
#pragma once

#include <cstddef>
#include <cstdint>

#include "nexolink/nexolink.h"

namespace nexolink::wire {

constexpr uint32_t kMagic = 0x314C584E;  // "NXL1"
constexpr uint16_t kVersion = 1;

enum Kind : uint16_t {
    kCall = 1,
    kReply = 2,
    kReplyAck = 3,
    kDone = 4,
    kDestroyed = 5,
    kDestroyedAck = 6,
    kData = 7,
    kDataAck = 8,
};

struct Header {
    uint32_t magic = kMagic;
    uint16_t version = kVersion;
    uint16_t kind = 0;
    uint64_t callId = 0;
    uint64_t token = 0;
    uint32_t dataKind = 0;
    uint32_t size = 0;  // payload bytes that follow
};
static_assert(sizeof(Header) == 32);

constexpr size_t kMaxData = static_cast<size_t>(kMaxDataSize);  // largest data block
constexpr size_t kMaxName = 255;                                // longest group name (as for a global atom)
constexpr size_t kMaxPacket = sizeof(Header) + kMaxData;

}  // namespace nexolink::wire
