/*
 * Builds the monitor telegrams byte by byte and cuts the host's requests out of a byte stream. The
 * frame builders write header, payload and trailer in that order and take the length field from
 * the payload's size. The operation and teach-in builders fill a zeroed payload at fixed offsets,
 * then hand it to TorvaFrame. In the other direction SplitMonitorRequest finds where a request
 * ends, and FrameCommand reads the number that selects a scripted reply.
 */
#include "tests/support/monitor_simulator.h"

#include <cstdio>
#include <cstring>

namespace vexo::test {

namespace {

// Keeps the last digits of a number that is too wide, so later fields stay at their offsets:
// Digits(7, 3) gives "007", Digits(123, 2) gives "23".
std::string Digits(int value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", width, value);
    std::string s = text;
    return s.size() > static_cast<size_t>(width) ? s.substr(s.size() - width) : s;
}

// Always two characters: "7" becomes "07", an empty text "00".
std::string Machine(std::string_view machine) {
    std::string padded = "00" + std::string(machine);
    return padded.substr(padded.size() - 2);
}

void Append(Bytes& to, std::string_view text) { to.insert(to.end(), text.begin(), text.end()); }

}  // namespace

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes TorvaPrefix(int p1, int p2, int p3, int p4, int p5) {
    return ToBytes(Digits(p1, 2) + "," + Digits(p2, 2) + "," + Digits(p3, 2) + "," + Digits(p4, 2) +
                   Digits(p5, 2));
}

// at() throws past the end instead of growing, so size the payload first.
void PutBe16(Bytes& bytes, size_t at, int value) {
    bytes.at(at) = static_cast<uint8_t>((value >> 8) & 0xFF);
    bytes.at(at + 1) = static_cast<uint8_t>(value & 0xFF);
}

// Sends the float's bit pattern high byte first: 2.5f is 0x40200000, sent as 40 20 00 00.
void PutBe32f(Bytes& bytes, size_t at, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int k = 0; k < 4; ++k) bytes.at(at + k) = static_cast<uint8_t>(bits >> (24 - 8 * k));
}

Bytes TorvaFrame(char lead, std::string_view tag, int command, std::string_view machine,
                 const Bytes& payload) {
    Bytes frame{static_cast<uint8_t>(lead)};
    Append(frame, tag);
    // The 24 counts 19 header bytes, given a five-character tag, and the 5 trailer bytes; an empty
    // payload gives "0024".
    Append(frame, "," + Digits(static_cast<int>(payload.size()) + 24, 4) + "," + Digits(command, 3) + "," +
                      Machine(machine) + ",");
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.insert(frame.end(), {0xFF, 0xFF, 0x0D, '0', '0'});
    return frame;
}

Bytes TorvaOperationFrame(int channel, float peak, uint8_t firstSample) {
    Bytes payload = TorvaPrefix(0, channel);
    payload.resize(441, 0);
    // Samples wrap at 256: from 200 on, sample 56 is 0.
    for (int i = 0; i < 150; ++i) payload[17 + i] = static_cast<uint8_t>(firstSample + i);
    PutBe32f(payload, 389, peak);
    return TorvaFrame('#', "CFMIT", 6, "01", payload);
}

Bytes TorvaTeachInFrame(int channel, int sampleTime) {
    Bytes payload = TorvaPrefix(channel, 0);
    payload.resize(210, 0);
    PutBe32f(payload, 17, 2.5f);
    for (int i = 0; i < 150; ++i) payload[21 + i] = static_cast<uint8_t>(200 - i);
    PutBe16(payload, 187, sampleTime);
    return TorvaFrame('#', "CFMIT", 18, "01", payload);
}

Bytes Rz58Frame(char lead, std::string_view tag, int command, std::string_view machine, int f1, int f2,
                const Bytes& payload) {
    Bytes frame{static_cast<uint8_t>(lead)};
    Append(frame, tag);
    // Here 37 is 32 header bytes, again with a five-character tag, plus FF FF CR and two checksum
    // digits.
    Append(frame, "," + Digits(static_cast<int>(payload.size()) + 37, 4) + "," + Digits(command, 3) + "," +
                      Machine(machine) + "," + Digits(f1, 2) + "," + Digits(f2, 2) + ",000,000");
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.insert(frame.end(), {0xFF, 0xFF, 0x0D});
    unsigned sum = 0;
    for (uint8_t b : frame) sum += b;
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum % 256);
    Append(frame, hex);
    return frame;
}

size_t SplitMonitorRequest(const Bytes& pending, size_t* skip) {
    size_t at = 0;
    while (at < pending.size() && pending[at] != '<' && pending[at] != '#') ++at;
    *skip = at;
    // Only noise so far: skip covers the whole buffer.
    if (at == pending.size()) return 0;
    if (pending[at] == '<') {
        for (size_t k = at; k < pending.size(); ++k)
            if (pending[k] == '>') return k - at + 1;
        return 0;
    }
    if (pending.size() < at + 11) return 0;
    int length = 0;
    for (size_t k = at + 7; k < at + 11; ++k) {
        if (pending[k] < '0' || pending[k] > '9') {
            *skip = at + 1;  // no frame of either family: drop the lead
            return 0;
        }
        length = length * 10 + (pending[k] - '0');
    }
    // A length below 11 could not even hold its own length field, and 0 would look like an
    // incomplete frame.
    if (length < 11) {
        *skip = at + 1;
        return 0;
    }
    return pending.size() >= at + static_cast<size_t>(length) ? static_cast<size_t>(length) : 0;
}

int FrameCommand(const Bytes& frame) {
    if (frame.size() < 15) return -1;
    int command = 0;
    for (size_t k = 12; k < 15; ++k) command = command * 10 + (frame[k] - '0');
    return command;
}

}  // namespace vexo::test
