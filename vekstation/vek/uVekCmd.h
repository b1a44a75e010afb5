// The function page "Vek Command": any press telegram sent by hand, with a
// command code, optional data bytes and the number of reply bytes expected;
// the reply is shown as decimal, hexadecimal or character values. A list of
// predefined commands fills in the code and the reply length.
//
// Sends on the main thread straight through the press link, whose command
// lock keeps the exchange apart from the controller thread's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vekstation/vek/DataConverter.h"
#include "vekstation/vek/uFraVekBase.h"

namespace vek {

struct TPredefinedCmd {
    std::string Name;
    uint8_t Code = 0;
    uint8_t ReplyLength = 0;
};

// An integer text: leading blanks, an optional sign, then decimal digits, or
// hexadecimal digits behind "$", "x", "X", "0x" or "0X"; nothing may follow.
// Decimal values must fit into 32 signed bits, hexadecimal ones into 32 bits.
std::optional<int32_t> TextToInt(std::string_view text);

// The data bytes of a parameter text: blank-separated numbers, each taken
// by its low 8 bits. Nothing (nullopt) when any token is not a number; an
// empty or all-blank text gives no bytes.
std::optional<TDynamicByteArray> ParseParameterBytes(std::string_view text);

// Display modes (the radio buttons' tags).
enum TVekCmdMode : uint8_t { kModeDec = 0, kModeHex = 1, kModeAscii = 2 };

// The result box's lines: each byte formatted by the mode and followed by a
// blank, eight to a line. Character mode shows the byte as a Windows-1252
// character in UTF-8.
std::vector<std::string> FormatResultLines(const TDynamicByteArray& bytes, uint8_t mode);

// Characters typed into the command edit that pass: control characters,
// blank, "$", digits and hexadecimal letters.
bool CommandKeyPasses(char32_t key);

class TfraVekCmd : public TFrameVekBase {
public:
    static constexpr int kResultSizeMax = 256;
    static constexpr int kCommandMaxLength = 3;

    // The table and list filled, the first entry selected, hexadecimal mode;
    // the reply buffer then holds 0 .. 255 (shown if the mode is changed
    // before the first send).
    TfraVekCmd();

    const std::vector<TPredefinedCmd>& Predefined() const { return predefined_; }
    // ">>" or a double click: the entry's code as "$XX", its reply length,
    // the parameter emptied, the result box emptied. Out of range: nothing.
    void TakePredefinedCmd(int index);

    // "Send": false, with nothing sent or shown, when the command or a
    // parameter does not convert. Otherwise ResetPanel, the telegram through
    // the press link (trace name "VekCmd"), and the reply shown; the press
    // link's EVekError leaves the result box as it was.
    bool Send();

    // A radio button: the mode, then the result shown again.
    void SetDisplayMode(uint8_t mode);
    uint8_t DisplayMode() const { return mode_; }
    void ShowResult();

    // The result size edit, clamped to 0 .. 256.
    void SetResultSize(int size);
    int ResultSize() const { return resultSize_; }

    // The edits.
    std::string Cmd;
    std::string Parameter;
    int Selected = 0;                 // the list's selection
    std::vector<std::string> Result;  // the result box's lines

    uint8_t CommandCode = 0;
    TDynamicByteArray Reply;
    TDynamicByteArray ParameterBytes;

    // The main form's ResetPanel (all status LEDs off); may be empty.
    std::function<void()> ResetPanel;
    // Runs after the edits or the result box changed (the view).
    std::function<void()> OnChanged;

private:
    void FillPredefinedCmds();
    void Changed();

    uint8_t mode_ = kModeDec;
    int resultSize_ = 0;
    std::vector<TPredefinedCmd> predefined_;
};

}  // namespace vek
