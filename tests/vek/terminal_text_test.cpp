// Received text in the terminal view.
#include <gtest/gtest.h>

#include <string>

#include "vekstation/vek/TerminalText.h"

namespace vek {
namespace {

// Each row gives a view, a received chunk, and the text, caret and acknowledge flag that
// AppendReceived must produce from them. The caret counts bytes of the UTF-8 text, not characters,
// and received text goes in at the caret rather than at the end.
struct TextCase {
    const char* name;
    TerminalText view;
    std::string chunk;
    std::string text;
    size_t caret;
    bool acknowledged;
};

TEST(TerminalText, AppendReceived) {
    // Two rows traced: in "a\b\bz" the first backspace removes the a, the second is then leading
    // and takes the y from "xy", leaving "xz". In the Windows-1252 row the caret is 2 + 1 + 1 + 3
    // = 7 bytes.
    const TextCase cases[] = {
        {"CR LF stays", {"ab", 2}, "x\r\ny", "abx\r\ny", 6, false},
        {"lone LF dropped", {"", 0}, "a\nb", "ab", 2, false},
        {"lone CR gets LF", {"", 0}, "a\rb", "a\r\nb", 4, false},
        {"at the caret", {"ab", 1}, "X", "aXb", 2, false},
        {"leading backspace replaces the last character", {"abc", 3}, "\bZ", "abZ", 3, false},
        {"leading backspace, nothing after it", {"abc", 3}, "\b", "ab", 2, false},
        {"leading backspace takes a whole line break", {"ab\r\n", 4}, "\b", "ab", 2, false},
        {"leading backspace on an empty view", {"", 0}, "\bq", "q", 1, false},
        {"inner backspace removes itself and the one before", {"", 0}, "abc\bd", "abd", 3, false},
        {"backspace that becomes leading", {"xy", 2}, "a\b\bz", "xz", 2, false},
        {"ACK first: not shown", {"ab", 2}, "\x06more", "ab", 2, true},
        {"ACK later is shown", {"", 0}, "a\x06", "a\x06", 2, false},
        {"Windows-1252 becomes UTF-8", {"", 0}, "\xB5m \x80", "\xC2\xB5m \xE2\x82\xAC", 7, false},
        {"leading backspace replaces a whole UTF-8 character", {"a\xC2\xB5", 3}, "\bb", "ab", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts false for each row, so the ACK row cannot pass its result on to the next.
        bool ack = false;
        const TerminalText out = AppendReceived(c.view, c.chunk, &ack);
        EXPECT_EQ(out.text, c.text);
        EXPECT_EQ(out.caret, c.caret);
        EXPECT_EQ(ack, c.acknowledged);
    }
}

}  // namespace
}  // namespace vek
