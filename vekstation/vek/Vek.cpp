/*
 * Names the command codes and builds and checks telegrams for the press link. Byte 1 is shared:
 * the checksum owns the low seven bits and the flow control owns bit 7, and each leaves the
 * other's part intact. BuildTelegram joins the two for sending, and the check methods report a bad
 * telegram by throwing. The toggle state lives in TVekFlowControl, so one instance has to serve
 * both directions of a link.
 */
#include "vekstation/vek/Vek.h"

#include <cstdio>
#include <utility>

namespace vek {

std::string FormatInt(const char* format, int a) {
    // Text beyond 255 characters is cut off. The format must consume exactly one int, since
    // snprintf cannot check it here.
    char text[256];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

namespace {

std::array<std::string, 256> MakeNames() {
    std::array<std::string, 256> names;
    // Every code first gets a fallback name, which the table below overwrites where it has an
    // entry; code 30, for instance, keeps "CMD-30".
    for (int i = 0; i < 256; ++i) names[i] = "CMD-" + std::to_string(i);
    static const std::pair<int, const char*> kNamed[] = {
        {1, "START"},
        {2, "END"},
        {3, "INIT"},
        {4, "RES_ALL"},
        {5, "SET_DEFAULT"},
        {6, "BEGIN_PAR"},
        {7, "END_PAR"},
        {8, "ABORT_PAR"},
        {9, "START_1"},
        {10, "START_2"},
        {11, "START_3"},
        {12, "START_4"},
        {13, "START_5"},
        {14, "START_6"},
        {15, "START_7"},
        {16, "START_8"},
        {17, "START_9"},
        {18, "START_10"},
        {19, "SET_SUPERVISOR_LEVEL"},
        {20, "SET_USER_LEVEL"},
        {21, "DISABLE_USER_LEVEL"},
        {22, "ENABLE_USER_LEVEL"},
        {23, "RETRY"},
        {24, "EMERGENCY_STOP"},
        {25, "RESERVED"},
        {26, "SET_DUMMY_MODE"},
        {27, "RESET_DUMMY_MODE"},
        {28, "START_SWDOWNLOAD"},
        {29, "START_EXT"},
        {48, "RESET_OUT"},
        {49, "GET_ERROR"},
        {50, "SET_PAR"},
        {51, "GET_PAR"},
        {52, "CHECK_PAR"},
        {53, "SET_TRIGGER"},
        {54, "GET_TRIGGER"},
        {55, "SET_OUT"},
        {56, "TEST_IN"},
        {57, "TEST_OUT"},
        {58, "GET_QUALITY"},
        {59, "GET_SW_VERSION"},
        {60, "GET_ID"},
        {61, "GET_STATUS"},
        {62, "GET_WARNING"},
        {63, "CHECK_PAR_EXT"},
        {64, "SET_INPUT_MASK"},
        {65, "GET_ERROR_INFO_LENGTH"},
        {66, "GET_ERROR_INFO_STRING"},
        {67, "GET_SW_ID_STRING"},
        {80, "RCS_SRA_ON"},
        {81, "RCS_SRA_OFF"},
        {82, "RCS_SRB_STATE"},
        {96, "RCS_SRB_CLOSED"},
        {97, "RCS_SRB_OPENED"},
        {98, "RCS_CONFIRMED"},
        {128, "READY"},
        {129, "ERROR"},
        {130, "TRIGGER_1_OK"},
        {131, "TRIGGER_2_OK"},
        {132, "TRIGGER_3_OK"},
        {133, "TRIGGER_4_OK"},
        {134, "TRIGGER_5_OK"},
        {135, "TRIGGER_6_OK"},
        {136, "INPUT_1_EVENT"},
        {137, "INPUT_2_EVENT"},
        {138, "INPUT_3_EVENT"},
        {139, "INPUT_4_EVENT"},
        {140, "INPUT_5_EVENT"},
        {141, "INPUT_6_EVENT"},
        {142, "QUALITY_1_RESULT"},
        {143, "QUALITY_2_RESULT"},
        {144, "QUALITY_3_RESULT"},
        {145, "QUALITY_4_RESULT"},
        {146, "QUALITY_5_RESULT"},
        {147, "QUALITY_6_RESULT"},
        {148, "WARNING"},
        {149, "INPUT_7_EVENT"},
        {150, "INPUT_8_EVENT"},
        {151, "INPUT_9_EVENT"},
        {152, "INPUT_10_EVENT"},
        {153, "INPUT_11_EVENT"},
        {154, "INPUT_12_EVENT"},
        {155, "INPUT_13_EVENT"},
        {156, "INPUT_14_EVENT"},
        {157, "INPUT_15_EVENT"},
        {158, "INPUT_16_EVENT"},
        {252, "SYN_ERROR"},
        {253, "ACK"},
        {254, "FC_RESET"},
    };
    for (const auto& [code, name] : kNamed) names[code] = name;
    return names;
}

}  // namespace

const std::array<std::string, 256>& VekCommandNames() {
    // Built on the first call, which C++ makes thread-safe for a local static, so the returned
    // reference stays valid for the rest of the program.
    static const std::array<std::string, 256> names = MakeNames();
    return names;
}

bool IsStartCommand(uint8_t code) {
    return code == VEK_CMD_START || (code >= VEK_CMD_START_1 && code <= VEK_CMD_START_10) ||
           code == VEK_CMD_RETRY || code == VEK_CMD_START_EXT;
}

EVekWaitTimeout::EVekWaitTimeout(int ms)
    : EVek(FormatInt("[TVekTelegram.waitForReceivedData] timeout (%dms)", ms)) {}

// ---------------------------------------------------------------- codec

uint8_t TVekCheckSum::calculate(const TDynamicByteArray& t) {
    // Byte 1 is skipped because it holds the checksum itself and the toggle bit. For the bytes 51,
    // x, 5 the sum is 56 (0x38), and its inverted low seven bits give 0x47.
    unsigned sum = t.empty() ? 0 : t[0];
    for (size_t i = 2; i < t.size(); ++i) sum += t[i];
    return static_cast<uint8_t>(~sum & 0x7F);
}

void TVekCheckSum::set(TDynamicByteArray& t) {
    if (t.size() < 2) t.resize(2);
    // Keeps a toggle bit that is already set and replaces only the checksum bits.
    t[1] = static_cast<uint8_t>((t[1] & 0x80) | calculate(t));
}

void TVekCheckSum::check(const TDynamicByteArray& t, TTrace* trace) {
    // A telegram shorter than two bytes has no checksum and counts as a mismatch.
    if (t.size() >= 2 && (t[1] & 0x7F) == calculate(t)) return;
    if (trace) trace->Add("[Vek FlowControl] Error");
    throw EVekCheckSum();
}

void TVekFlowControl::set(TDynamicByteArray& t) {
    if (t.size() < 2) t.resize(2);
    if (t[0] == VEK_CMD_ACK) {
        // An ACK answers a message from the press, so it carries the receive toggle instead of the
        // send toggle. The bit is only ORed in here and below, so bit 7 must be clear on entry.
        t[1] |= static_cast<uint8_t>(receiveToggle_ << 7);
        return;
    }
    // Set before the bit is added, so the reset telegram itself already goes out with toggle 1.
    if (t[0] == VEK_CMD_FC_RESET) sendToggle_ = 1;
    t[1] |= static_cast<uint8_t>(sendToggle_ << 7);
}

void TVekFlowControl::check(uint8_t code, uint8_t control) {
    const int bit = control >> 7;
    if (code == VEK_CMD_SYN_ERROR || code == VEK_CMD_ACK) {
        // A reply has to carry the toggle of the command now being sent; the other value marks an
        // answer to an earlier one.
        if (bit != sendToggle_) throw EVekFlowCtrlAck();
        return;
    }
    if (code == VEK_CMD_FC_RESET) {
        receiveSynchronised_ = true;
        receiveToggle_ = 1;
        return;
    }
    // The first message has nothing to be compared with, so its toggle is adopted as the starting
    // point.
    if (!receiveSynchronised_) {
        receiveSynchronised_ = true;
        receiveToggle_ = bit;
        return;
    }
    if (bit != receiveToggle_) {
        // Takes over the repeated message's bit before throwing, so that an ACK built next carries
        // the toggle of that message. If 1 was expected and 0 arrives, the ACK goes out with 0.
        receiveToggle_ = bit;
        throw EVekFlowCtrlMsg();
    }
}

TDynamicByteArray BuildTelegram(uint8_t code, const TDynamicByteArray& data, TVekFlowControl& flow) {
    TDynamicByteArray t;
    t.reserve(2 + data.size());
    t.push_back(code);
    // Starts at 0 so that bit 7 is clear when flow.set ORs the toggle in. Code 51 with data byte 5
    // and send toggle 1 becomes 0x33, 0xC7, 0x05.
    t.push_back(0);
    t.insert(t.end(), data.begin(), data.end());
    TVekCheckSum::set(t);
    flow.set(t);
    return t;
}

}  // namespace vek
