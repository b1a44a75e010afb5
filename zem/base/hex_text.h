// Hex texts of byte blocks, and the GDI charset of a Windows code page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zem {

// "0"-"9" give 0-9, "a"-"f" and "A"-"F" 10-15, any other character 0.
int ParseHexDigit(char c);

// 2n hex digits, high nibble first; upper case unless lowerCase is set.
std::string BytesToHex(const uint8_t* bytes, int n, bool lowerCase = false);
// length/2 bytes read from pairs of hex digits (upper or lower case), followed by
// one zero byte. Reading stops at the text's end; a character that is not a hex
// digit counts as 0.
std::vector<uint8_t> HexToBytes(const char* hex, int length);

// 1 (the default charset) for code pages without an entry.
int CodePageToCharset(int codePage);

}  // namespace zem
