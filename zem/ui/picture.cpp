/*
 * Turns encoded image bytes into a picture and paints it at a natural, scaled or given size. A
 * load from a file or a resource only collects the bytes and ends in LoadFromBuffer, which asks
 * the one decoder set for the whole program, so that must be installed before the first load. The
 * pixels are stored together with their HIMETRIC size, GetSize turns that back into pixels, and
 * the Draw overloads all finish in Render.
 */
#include "zem/ui/picture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/resources.h"
#include "platform/whole_file.h"

namespace zem {

namespace {

IPictureDecoder* g_decoder = nullptr;

// a x b / c rounded half away from zero in 64 bits, limited to int; -1 for c = 0.
int MulDiv(int64_t a, int64_t b, int64_t c) {
    if (c == 0) return -1;
    const int64_t p = a * b;
    // Integer division drops the fraction, so half the divisor is added to the magnitude and the
    // sign put back after: -5 / 2 becomes -((5 + 1) / 2) = -3.
    const int64_t q = (p >= 0) == (c > 0) ? (std::llabs(p) + std::llabs(c) / 2) / std::llabs(c)
                                          : -((std::llabs(p) + std::llabs(c) / 2) / std::llabs(c));
    if (q > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (q < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(q);
}

// A file without a resolution counts as 96 dpi: 100 pixels give 254000 / 96, rounded to 2646,
// which GetSize turns back into 100.
int Himetric(int pixels, int dpi) { return MulDiv(pixels, 2540, dpi > 0 ? dpi : CPicture::kLogicalDpi); }

}  // namespace

void SetPictureDecoder(IPictureDecoder* decoder) { g_decoder = decoder; }
IPictureDecoder* GetPictureDecoder() { return g_decoder; }

bool LoadResourceBytes(int id, std::string_view type, uint8_t* buffer, size_t& size) {
    const std::span<const uint8_t> bytes = vexo::FindResource(type, id);
    // A resource of zero bytes is reported as missing.
    if (bytes.empty()) return false;
    if (!buffer) {
        size = bytes.size();
        return true;
    }
    // On this failure size keeps the caller's value, so the needed size has to be asked for
    // without a buffer.
    if (size < bytes.size()) return false;
    std::memcpy(buffer, bytes.data(), bytes.size());
    size = bytes.size();
    return true;
}

CPicture::~CPicture() { Free(); }

void CPicture::Free() { picture_.reset(); }

bool CPicture::LoadFromFile(const std::string& path) {
    Free();
    std::string bytes;
    if (!vexo::ReadWholeFile(path, bytes, kMaxFileBytes)) return false;
    return LoadFromBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool CPicture::LoadFromResource(int id, std::string_view type) {
    Free();
    size_t size = 0;
    if (!LoadResourceBytes(id, type, nullptr, size)) return false;
    std::vector<uint8_t> buffer(size);
    if (!LoadResourceBytes(id, type, buffer.data(), size)) return false;
    return LoadFromBuffer(buffer.data(), size);
}

bool CPicture::LoadFromBuffer(const uint8_t* bytes, size_t count) {
    Free();
    if (!bytes || count == 0 || !g_decoder) return false;
    DecodedPicture decoded;
    if (!g_decoder->Decode({bytes, count}, decoded) || decoded.image.IsNull()) return false;
    auto loaded = std::make_unique<Loaded>();
    // Both sides are read before the image is moved out of decoded.
    loaded->himetric = {Himetric(decoded.image.width, decoded.dpiX),
                        Himetric(decoded.image.height, decoded.dpiY)};
    loaded->image = std::move(decoded.image);
    picture_ = std::move(loaded);
    return true;
}

bool CPicture::Draw(vexo::ICanvas& dc, int x, int y, int width, int height) const {
    return Render(dc, x, y, width, height);
}

bool CPicture::Draw(vexo::ICanvas& dc) const { return Draw(dc, 0, 0); }

bool CPicture::Draw(vexo::ICanvas& dc, int x, int y) const {
    const vexo::Size s = GetSize(dc);
    return Render(dc, x, y, s.cx, s.cy);
}

bool CPicture::Draw(vexo::ICanvas& dc, double factor) const { return Draw(dc, 0, 0, factor); }

bool CPicture::Draw(vexo::ICanvas& dc, int x, int y, double factor) const {
    const vexo::Size s = GetSize(dc);
    auto side = [factor](int v) {
        const double d = v * factor;
        // A factor that is NaN, negative or too large gives 0 here, which Render refuses; 50
        // pixels times 0.33 are 16.
        return d > 0 && d < std::numeric_limits<int>::max() ? static_cast<int>(d) : 0;
    };
    return Render(dc, x, y, side(s.cx), side(s.cy));
}

bool CPicture::Render(vexo::ICanvas& dc, int x, int y, int width, int height) const {
    if (!picture_ || width <= 0 || height <= 0) return false;
    // With width and height known to be positive, this form cannot overflow, while testing x +
    // width could.
    if (x > std::numeric_limits<int>::max() - width || y > std::numeric_limits<int>::max() - height)
        return false;
    // The image's rows run top-down: drawn into the rectangle it stands upright.
    dc.DrawImage({x, y, x + width, y + height}, picture_->image);
    return true;
}

// The canvas is not asked for its resolution: 300 pixels stored at 300 dpi are 2540 units and
// always come out as 96 pixels.
vexo::Size CPicture::GetSize(const vexo::ICanvas&) const {
    if (!picture_) return {};
    return {MulDiv(picture_->himetric.cx, kLogicalDpi, 2540),
            MulDiv(picture_->himetric.cy, kLogicalDpi, 2540)};
}

vexo::Size CPicture::GetHimetricSize() const { return picture_ ? picture_->himetric : vexo::Size{}; }

}  // namespace zem
