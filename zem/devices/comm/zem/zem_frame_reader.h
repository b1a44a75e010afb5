// Reading one located ZEM frame into the exchange's header and telegram.
#pragma once

#include <span>

#include "zem/devices/comm/frames.h"
#include "zem/devices/comm/zem/zem_packages_base.h"

namespace zem {

// The first failing step of reading a frame; each has its trace text.
enum class FrameRead {
    Ok,
    ReadHead,     // "Error Pack! read head\n"
    CheckHead,    // "Error Pack! check head\n"
    ReadData,     // "Error Pack! read data\n"
    EndMismatch,  // "Error Pack end=pen!\n"
};

const char* FrameReadTrace(FrameRead result);

// Reads the frame located at `at` (start and end found) of the buffer: the 7
// header bytes after "$" (a calibration line gets the header device id,
// "0000", "}" and then its telegram's command and length), the exchange's
// header check, the telegram of the command, the length rule (equal to the
// telegram's length; "B" and "C" may be shorter), the payload, and a read
// that ends at the frame's CR. Nothing outside the buffer is read.
FrameRead ReadZemFrame(std::span<const uint8_t> buffer, const FrameLocation& at, ZemPackagesBase& exchange);

}  // namespace zem
