// The pieces the families' state texts share: the captions several families
// show, a caption as a state text, and a printf-style text.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>

namespace zem {

class CHardware;

// Captions of the state texts.
enum StateCaption : int {
    kCaptionNotReady = 10036,
    kCaptionNotConnected = 10037,
    kCaptionRunning = 10032,
    kCaptionTeachIn = 10034,
    kCaptionDeviceError = 10152,
    kCaptionBypass = 2262,
};

// The caption as the state text; false with an empty text for id 0.
bool CaptionStateText(int id, std::string* text);

// A ready device's caption: teaching in, or not ready.
int ReadyCaption(const CHardware& device);

// The values formatted, cut at 255 characters.
std::string FormatText(const char* format, auto... values) {
    char buffer[256];
    const int n = std::snprintf(buffer, sizeof buffer, format, values...);
    return n < 0 ? std::string() : std::string(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1));
}

}  // namespace zem
