/*
 * Classifies a file as Jet 3, Jet 4, ACE or none of these from its first 21 bytes. The path
 * overload reads up to that many bytes and hands them to the buffer overload, which checks the
 * leading bytes, the engine text and then the version byte.
 */
#include "platform/ado/file_format.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vexo::ado {

namespace {
constexpr char kJetText[] = "Standard Jet DB";
constexpr char kAceText[] = "Standard ACE DB";
// The text and its terminator take 16 bytes, so they fill offsets 4 to 19 and the version byte
// follows at 20 (0x14).
constexpr size_t kTextOffset = 4;
constexpr size_t kVersionOffset = 0x14;
}  // namespace

AccessFormat DetectAccessFormat(const uint8_t* header, size_t size) {
    if (!header || size < kAccessHeaderSize) return AccessFormat::kNone;
    // The header page starts with 00 01 00 00, then the engine's text with its terminator.
    if (header[0] != 0 || header[1] != 1 || header[2] != 0 || header[3] != 0) return AccessFormat::kNone;
    const uint8_t version = header[kVersionOffset];
    if (std::memcmp(header + kTextOffset, kJetText, sizeof kJetText) == 0) {
        if (version == 0) return AccessFormat::kJet3;
        if (version == 1) return AccessFormat::kJet4;
        return AccessFormat::kNone;
    }
    if (std::memcmp(header + kTextOffset, kAceText, sizeof kAceText) == 0) {
        return version >= 2 ? AccessFormat::kAce : AccessFormat::kNone;
    }
    return AccessFormat::kNone;
}

AccessFormat DetectAccessFormat(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return AccessFormat::kNone;
    uint8_t header[kAccessHeaderSize];
    size_t got = 0;
    // read may return fewer bytes than asked or be interrupted, hence the loop. A file that ends
    // early leaves got below 21, which the buffer overload answers with kNone.
    while (got < sizeof header) {
        ssize_t n = ::read(fd, header + got, sizeof header - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return DetectAccessFormat(header, got);
}

const char* AccessFormatName(AccessFormat format) {
    switch (format) {
        case AccessFormat::kJet3:
            return "Jet 3";
        case AccessFormat::kJet4:
            return "Jet 4";
        case AccessFormat::kAce:
            return "ACE";
        case AccessFormat::kNone:
            break;
    }
    return "not an Access database";
}

}  // namespace vexo::ado
