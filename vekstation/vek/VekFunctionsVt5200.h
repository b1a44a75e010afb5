// The VT5200 controller board of the R42, R51, R51A and R52 presses: its
// identification record (board kind, article number, index, date of
// manufacture, sequential number) and its information record (notation and
// customer text), read with the press's parameter command.
#pragma once

#include <cstdint>
#include <string>

#include "vekstation/vek/DataConverter.h"

namespace vek {

class TVek;

// Text fields hold exactly their number of reply bytes, zero bytes included.
struct TComHwIdentification {
    uint16_t PrintArt = 0;
    std::string ArticleNumber;  // 10 bytes
    std::string Index;          // 4 bytes
    uint16_t Year = 0;
    uint8_t Week = 0;
    uint16_t RunNumber = 0;
    uint8_t ExtraByte = 0;
};

struct TComHwInfo {
    std::string Notation;  // 20 bytes
    std::string Custom;    // 7 bytes
};

// A board text as an edit shows it: up to its first zero byte, each byte a
// Windows-1252 character, in UTF-8.
std::string BoardText(const std::string& bytes);

class TVekFunctionsVt5200 {
public:
    static constexpr uint8_t kIdentificationIndex = 193;
    static constexpr uint8_t kInfoIndex = 194;
    static constexpr size_t kIdentificationBytes = 22;
    static constexpr size_t kInfoBytes = 27;

    // The press link (not owned); EVekAssertion for none.
    void SetPress(TVek* press);
    TVek* Press() const { return press_; }
    // Forgets the press (before it is freed).
    void ReleasePress() { press_ = nullptr; }

    // GET_PAR [193] with 22 reply bytes, and GET_PAR [194] with 27; the
    // press link's EVekError on a failed exchange.
    TComHwIdentification GetHwIdentification();
    TComHwInfo GetHwInfo();

private:
    void Read(uint8_t index, size_t replyBytes);

    TVek* press_ = nullptr;
    TDynamicByteArray reply_;
    TDynamicByteArray request_;
};

}  // namespace vek
