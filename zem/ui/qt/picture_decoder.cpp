/*
 * Turns the bytes of an image file into pixels plus a resolution, and registers the one shared
 * decoder with the picture code. Decode settles the format before it reads any pixels. It writes
 * to out only once the read has succeeded, so a failed call leaves out unchanged.
 */
#include "zem/ui/qt/picture_decoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cmath>
#include <limits>

#include "platform/qt/qpainter_canvas.h"

namespace zem::qt {

namespace {

bool IsPictureFormat(const QByteArray& format) {
    for (const char* f : {"bmp", "jpeg", "jpg", "gif", "ico", "png"})
        if (format == f) return true;
    return false;
}

// Dots per inch from dots per metre; 0 for the value a new image gets,
// which the reader leaves when the file stores none.
int DpiOf(int dotsPerMetre, int unset) {
    if (dotsPerMetre <= 0 || dotsPerMetre == unset) return 0;
    // An inch is 0.0254 metres: 3780 dots per metre give 96.012, rounded to 96.
    return static_cast<int>(std::lround(dotsPerMetre * 0.0254));
}

}  // namespace

bool QtPictureDecoder::Decode(std::span<const uint8_t> bytes, DecodedPicture& out) {
    if (bytes.empty() || bytes.size() > size_t(std::numeric_limits<int>::max())) return false;
    // fromRawData does not copy, so the caller's bytes must stay in place until Decode returns.
    // The size check above keeps the cast to int from overflowing.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) return false;
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    if (!IsPictureFormat(reader.format().toLower())) return false;
    QImage image = reader.read();
    if (image.isNull()) return false;
    const QImage fresh(1, 1, QImage::Format_RGB32);
    out.image = vexo::qt::FromQImage(image);
    out.dpiX = DpiOf(image.dotsPerMeterX(), fresh.dotsPerMeterX());
    out.dpiY = DpiOf(image.dotsPerMeterY(), fresh.dotsPerMeterY());
    return true;
}

void InstallPictureDecoder() {
    static QtPictureDecoder decoder;
    SetPictureDecoder(&decoder);
}

}  // namespace zem::qt
