#include "vekstation/vek/uVekCmd.h"

#include <algorithm>
#include <cstdio>

#include "platform/encoding.h"
#include "vekstation/vek/Vek.h"

namespace vek {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string FormatByte(uint8_t b, uint8_t mode) {
    char buf[8];
    switch (mode) {
        case kModeHex:
            std::snprintf(buf, sizeof buf, "$%2.2X", b);
            return buf;
        case kModeAscii:
            return "'" + vexo::Cp1252ToUtf8(std::string(1, static_cast<char>(b))) + "'";
        default:
            std::snprintf(buf, sizeof buf, "%3d", b);
            return buf;
    }
}

}  // namespace

std::optional<int32_t> TextToInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    bool hex = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i == text.size()) return std::nullopt;
    const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(d);
        if (value > limit) return std::nullopt;
    }
    const uint32_t bits = static_cast<uint32_t>(negative ? (0 - value) : value);
    return static_cast<int32_t>(bits);
}

std::optional<TDynamicByteArray> ParseParameterBytes(std::string_view text) {
    TDynamicByteArray bytes;
    size_t p = 0;
    while (p < text.size()) {
        if (text[p] == ' ') {
            ++p;
            continue;
        }
        const size_t end = std::min(text.find(' ', p), text.size());
        const auto value = TextToInt(text.substr(p, end - p));
        if (!value) return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(*value & 0xFF));
        p = end;
    }
    return bytes;
}

std::vector<std::string> FormatResultLines(const TDynamicByteArray& bytes, uint8_t mode) {
    std::vector<std::string> lines;
    std::string line;
    int n = 0;
    for (uint8_t b : bytes) {
        line += FormatByte(b, mode) + " ";
        if (++n % 8 == 0) {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

bool CommandKeyPasses(char32_t key) {
    if (key < 32) return true;
    if (key == ' ' || key == '$') return true;
    if (key >= '0' && key <= '9') return true;
    return (key >= 'A' && key <= 'F') || (key >= 'a' && key <= 'f');
}

TfraVekCmd::TfraVekCmd() {
    FillPredefinedCmds();
    Selected = 0;
    SetDisplayMode(kModeHex);
    Reply.resize(256);
    for (int i = 0; i < 256; ++i) Reply[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
}

void TfraVekCmd::FillPredefinedCmds() {
    predefined_ = {
        {"START", 1, 0},
        {"END", 2, 0},
        {"INIT", 3, 0},
        {"RES_ALL", 4, 0},
        {"SET_DEFAULT", 5, 0},
        {"BEGIN_PAR", 6, 0},
        {"END_PAR", 7, 0},
        {"ABORT_PAR", 8, 0},
        {"START_1", 9, 0},
        {"START_2", 10, 0},
        {"START_3", 11, 0},
        {"START_4", 12, 0},
        {"START_5", 13, 0},
        {"START_6", 14, 0},
        {"START_7", 15, 0},
        {"START_8", 16, 0},
        {"START_9", 17, 0},
        {"START_10", 18, 0},
        {"SET_SUPERVISOR_LEVEL", 19, 0},
        {"SET_USER_LEVEL", 20, 0},
        {"DISABLE_USER_LEVEL", 21, 0},
        {"ENABLE_USER_LEVEL", 22, 0},
        {"RETRY", 23, 0},
        {"EMERGENCY_STOP", 24, 0},
        {"START_EXT", 29, 0},
        {"GET_ERROR", 49, 2},
        {"SET_PAR", 50, 0},
        {"GET_PAR", 51, 2},
        {"CHECK_PAR", 52, 8},
        {"SET_TRIGGER", 53, 0},
        {"GET_TRIGGER", 54, 4},
        {"SET_OUT", 55, 0},
        {"TEST_IN", 56, 1},
        {"TEST_OUT", 57, 1},
        {"GET_QUALITY", 58, 2},
        {"GET_SW_VERSION", 59, 10},
        {"GET_ID", 60, 10},
        {"GET_STATUS", 61, 2},
        {"GET_WARNING", 62, 2},
        {"CHECK_PAR_EXT", 63, 12},
        {"SET_INPUT_MASK", 64, 0},
        {"GET_ERROR_INFO_LENGTH", 65, 2},
        {"GET_ERROR_INFO_STRING", 66, 30},
    };
}

void TfraVekCmd::Changed() {
    if (OnChanged) OnChanged();
}

void TfraVekCmd::TakePredefinedCmd(int index) {
    if (index < 0 || index >= static_cast<int>(predefined_.size())) return;
    const TPredefinedCmd& entry = predefined_[static_cast<size_t>(index)];
    char buf[8];
    std::snprintf(buf, sizeof buf, "$%2.2X", entry.Code);
    Cmd = buf;
    SetResultSize(entry.ReplyLength);
    Parameter.clear();
    Result.clear();
    Changed();
}

void TfraVekCmd::SetResultSize(int size) { resultSize_ = std::clamp(size, 0, kResultSizeMax); }

bool TfraVekCmd::Send() {
    const auto command = TextToInt(Cmd);
    if (!command) return false;
    const auto data = ParseParameterBytes(Parameter);
    if (!data) return false;
    TvekFunctionsPress* press = Press;
    if (!press) throw EVekAssertion("Assertion failed: page not bound to a press", "uVekCmd");
    CommandCode = static_cast<uint8_t>(*command & 0xFF);
    ParameterBytes = *data;
    Reply.resize(static_cast<size_t>(resultSize_), 0);
    if (ResetPanel) ResetPanel();
    press->sendCmd(CommandCode, "VekCmd", Reply, ParameterBytes);
    ShowResult();
    return true;
}

void TfraVekCmd::SetDisplayMode(uint8_t mode) {
    mode_ = mode <= kModeAscii ? mode : uint8_t{kModeDec};
    ShowResult();
}

void TfraVekCmd::ShowResult() {
    Result = FormatResultLines(Reply, mode_);
    Changed();
}

}  // namespace vek
