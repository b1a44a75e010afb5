#include "zem/ui/qt/picture_decoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cmath>
#include <limits>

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
    return static_cast<int>(std::lround(dotsPerMetre * 0.0254));
}

}  // namespace

bool QtPictureDecoder::Decode(std::span<const uint8_t> bytes, DecodedPicture& out) {
    if (bytes.empty() || bytes.size() > size_t(std::numeric_limits<int>::max())) return false;
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) return false;
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    if (!IsPictureFormat(reader.format().toLower())) return false;
    QImage image = reader.read();
    if (image.isNull()) return false;
    image = image.convertToFormat(QImage::Format_RGB32);
    const QImage fresh(1, 1, QImage::Format_RGB32);

    out.image.width = image.width();
    out.image.height = image.height();
    out.image.pixels.resize(size_t(image.width()) * size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            out.image.pixels[size_t(y) * size_t(image.width()) + size_t(x)] =
                vexo::Rgb(qRed(line[x]), qGreen(line[x]), qBlue(line[x]));
    }
    out.dpiX = DpiOf(image.dotsPerMeterX(), fresh.dotsPerMeterX());
    out.dpiY = DpiOf(image.dotsPerMeterY(), fresh.dotsPerMeterY());
    return true;
}

void InstallPictureDecoder() {
    static QtPictureDecoder decoder;
    SetPictureDecoder(&decoder);
}

}  // namespace zem::qt
