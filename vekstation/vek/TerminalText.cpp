/*
 * Turns a chunk received from the press into an edit and applies it to a copy of the view.
 * PrepareReceived resolves backspaces and line ends on the raw bytes before converting to UTF-8,
 * and AppendReceived then places the result.
 */
#include "vekstation/vek/TerminalText.h"

#include <algorithm>

#include "platform/encoding.h"

namespace vek {

ReceivedEdit PrepareReceived(std::string_view chunk) {
    ReceivedEdit edit;
    if (!chunk.empty() && chunk.front() == kTerminalAck) {
        edit.acknowledged = true;
        return edit;
    }
    // Windows-1252 is one byte per character, so the backspaces work on bytes.
    std::string text(chunk);
    // In "ab\b\b\bX" the first backspace removes b, the second removes a, and the third, now
    // leading, sets replaceLast, which leaves "X" to insert.
    for (size_t at; (at = text.find('\b')) != std::string::npos;) {
        if (at == 0) {
            edit.replaceLast = true;
            text.erase(0, 1);
        } else {
            text.erase(at - 1, 2);
        }
    }
    std::string lines;
    lines.reserve(text.size() + 16);
    for (char c : text) {
        // Line feeds come only from carriage returns, so "\r\n" stays one line end even when split
        // across two chunks.
        if (c == '\n') continue;
        lines += c;
        if (c == '\r') lines += '\n';
    }
    edit.insert = vexo::Cp1252ToUtf8(lines);
    return edit;
}

namespace {

// Start of the last character of a UTF-8 text (a final CR LF is one).
size_t LastCharacter(const std::string& text) {
    if (text.empty()) return 0;
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) return text.size() - 2;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, so a character of
    // several bytes is replaced whole.
    size_t at = text.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

}  // namespace

TerminalText AppendReceived(const TerminalText& view, std::string_view chunk, bool* acknowledged) {
    const ReceivedEdit edit = PrepareReceived(chunk);
    if (acknowledged && edit.acknowledged) *acknowledged = true;
    TerminalText out = view;
    if (edit.acknowledged) return out;
    // A caret beyond the text is pulled back to its end, because replace throws for a start
    // position past the size.
    size_t from = std::min(view.caret, view.text.size());
    size_t to = from;
    if (edit.replaceLast && !view.text.empty()) {
        from = LastCharacter(view.text);
        to = view.text.size();
    }
    // An empty insert with replaceLast set simply deletes the last character.
    out.text.replace(from, to - from, edit.insert);
    out.caret = from + edit.insert.size();
    return out;
}

}  // namespace vek
