// One picture file (bitmap, JPEG, GIF, icon, PNG) held in memory and drawn
// onto a canvas: the print logo that the main view loads from the root
// record's "PrintLogo" file, and the logo previews of the settings dialog.
// The bytes are decoded by the decoder that the program installs (the Qt
// side); without one, or for a format it does not read (a metafile), a load
// fails. Sizes are kept as the picture reports them, in HIMETRIC units
// (0.01 mm), from its pixels and the resolution stored in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/canvas.h"

namespace zem {

// A decoded picture: its pixels and the resolution the file gives
// (0 when it gives none).
struct DecodedPicture {
    vexo::CanvasImage image;
    int dpiX = 0;
    int dpiY = 0;
};

class IPictureDecoder {
public:
    virtual ~IPictureDecoder() = default;
    // False for bytes it cannot read as one of its formats.
    virtual bool Decode(std::span<const uint8_t> bytes, DecodedPicture& out) = 0;
};

// The program's decoder (not owned); null: none.
void SetPictureDecoder(IPictureDecoder* decoder);
IPictureDecoder* GetPictureDecoder();

// Copies an embedded resource. Without a buffer, size gets the resource's
// size; with one, the bytes are copied when size is at least the resource's
// size (then size is set to it). False when the resource is missing or the
// buffer too small.
bool LoadResourceBytes(int id, std::string_view type, uint8_t* buffer, size_t& size);

class CPicture {
public:
    // The logical resolution of the canvases pictures are drawn on.
    static constexpr int kLogicalDpi = 96;
    // Files larger than this are not read.
    static constexpr uint64_t kMaxFileBytes = 64ull << 20;

    CPicture() = default;
    virtual ~CPicture();
    CPicture(const CPicture&) = delete;
    CPicture& operator=(const CPicture&) = delete;

    // Each frees a loaded picture first; false (no picture) when the source
    // cannot be read or decoded.
    bool LoadFromFile(const std::string& path);
    bool LoadFromResource(int id, std::string_view type);
    bool LoadFromBuffer(const uint8_t* bytes, size_t count);
    void Free();
    bool IsLoaded() const { return picture_ != nullptr; }

    // The whole picture stretched into {x, y, x + width, y + height}; false
    // without a picture.
    bool Draw(vexo::ICanvas& dc, int x, int y, int width, int height) const;
    // Natural size at (0, 0) or (x, y); natural size times factor (each side
    // truncated) at (0, 0) or (x, y).
    bool Draw(vexo::ICanvas& dc) const;
    bool Draw(vexo::ICanvas& dc, int x, int y) const;
    bool Draw(vexo::ICanvas& dc, double factor) const;
    bool Draw(vexo::ICanvas& dc, int x, int y, double factor) const;
    // Upright into the rectangle; false without a picture or for an empty rectangle.
    bool Render(vexo::ICanvas& dc, int x, int y, int width, int height) const;

    // Natural size in pixels of the canvas (0 x 0 without a picture).
    vexo::Size GetSize(const vexo::ICanvas& dc) const;
    // Width and height in HIMETRIC units (0 x 0 without a picture).
    vexo::Size GetHimetricSize() const;

private:
    struct Loaded {
        vexo::CanvasImage image;
        vexo::Size himetric;
    };
    std::unique_ptr<Loaded> picture_;
};

}  // namespace zem
