// The picture decoder of the program: BMP, JPEG, GIF, ICO and PNG files read
// by QImageReader from memory.
#pragma once

#include "zem/ui/picture.h"

namespace zem::qt {

class QtPictureDecoder final : public IPictureDecoder {
public:
    bool Decode(std::span<const uint8_t> bytes, DecodedPicture& out) override;
};

// Installs one decoder for the program's lifetime (again: nothing more).
void InstallPictureDecoder();

}  // namespace zem::qt
