// What text received from a press in terminal mode does to the terminal
// view. The press sends Windows-1252 characters; the view holds UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vek {

constexpr char kTerminalAck = 6;
constexpr char kTerminalEsc = 27;

// The edit one received chunk makes.
struct ReceivedEdit {
    bool acknowledged = false;  // the chunk began with ACK: nothing is shown
    bool replaceLast = false;   // the insertion replaces the view's last character
    std::string insert;         // UTF-8 with CR LF line ends, put in at the caret
};

// Backspaces: a leading one replaces the view's last character, an inner one
// removes itself and the character before it. Every LF is dropped and every
// CR gets an LF.
ReceivedEdit PrepareReceived(std::string_view chunk);

// A view as text (UTF-8, CR LF line ends) and caret (byte offset).
struct TerminalText {
    std::string text;
    size_t caret = 0;
};

// The chunk applied to the view; a trailing CR LF counts as one character.
// *acknowledged is set when the chunk began with ACK.
TerminalText AppendReceived(const TerminalText& view, std::string_view chunk, bool* acknowledged = nullptr);

}  // namespace vek
