// Recognises Access database files by their header page: the text at offset
// 4 ("Standard Jet DB" or "Standard ACE DB") and the version byte at 0x14.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexo::ado {

enum class AccessFormat {
    kNone,  // not an Access database (or unreadable)
    kJet3,  // Access 97
    kJet4,  // Access 2000-2003 .mdb
    kAce,   // Access 2007 and later .accdb
};

// Bytes of the header that the detection needs.
inline constexpr size_t kAccessHeaderSize = 0x15;

AccessFormat DetectAccessFormat(const uint8_t* header, size_t size);
// Reads the first bytes of the file; kNone when it cannot be read.
AccessFormat DetectAccessFormat(const std::string& path);
const char* AccessFormatName(AccessFormat format);

}  // namespace vexo::ado
