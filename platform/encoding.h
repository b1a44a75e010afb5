// UTF-8, UTF-16 and Windows-1252 conversions.
#pragma once

#include <string>
#include <string_view>

namespace vexo {

bool IsValidUtf8(std::string_view text);
std::string Cp1252ToUtf8(std::string_view text);
// Characters with no Windows-1252 form (and invalid bytes) become the
// replacement.
std::string Utf8ToCp1252(std::string_view text, char replacement = '?');
// Text read from old files or databases: returned unchanged when it is valid
// UTF-8, else taken as Windows-1252 and converted.
std::string ToUtf8(std::string_view text);
std::u16string Utf8ToUtf16(std::string_view text);  // invalid bytes become U+FFFD
std::string Utf16ToUtf8(std::u16string_view text);  // lone surrogates become U+FFFD
// Number of code points.
size_t Utf8Length(std::string_view text);

}  // namespace vexo
