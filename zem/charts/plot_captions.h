// Caption table of the display and the reports: fixed 255-byte caption
// strings, zero-filled at start and filled from the language texts later.
#pragma once

#include <array>
#include <cstddef>

namespace zem {

class CPlotCaptions {
public:
    static constexpr size_t kSize = 34905;
    static constexpr size_t kCaptionSize = 255;
    CPlotCaptions() { bytes_.fill(0); }
    const char* Bytes() const { return bytes_.data(); }
    bool IsBlank() const {
        for (char c : bytes_)
            if (c) return false;
        return true;
    }

private:
    std::array<char, kSize> bytes_;
};

}  // namespace zem
