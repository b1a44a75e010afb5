// Pictures for the JPEG encoder's tests and benchmark, and libjpeg as the
// independent decoder and the reference encoder.
#pragma once

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace zem::test {

// A 24-bit bottom-up BGR bitmap, rows padded to 4 bytes, addressed top-down.
struct BgrImage {
    int width = 0;
    int height = 0;
    size_t stride = 0;
    std::vector<uint8_t> pixels;

    // The stride rounds the row's byte count up to a multiple of 4: width 5 needs 15 bytes and
    // gets (15 + 3) & ~3 = 16. The fill value also goes into the padding bytes.
    BgrImage(int w, int h, uint8_t fill = 0xFF)
        : width(w), height(h), stride((size_t(w) * 3 + 3) & ~size_t(3)), pixels(stride * size_t(h), fill) {}
    // Row 0 is the top of the picture but lies last in memory, hence height - 1 - y. There is no
    // range check; x and y must be inside the bitmap.
    uint8_t* At(int x, int y) { return pixels.data() + size_t(height - 1 - y) * stride + size_t(x) * 3; }
    const uint8_t* At(int x, int y) const {
        return pixels.data() + size_t(height - 1 - y) * stride + size_t(x) * 3;
    }
    // Points outside the bitmap are dropped, so the drawing loops may run over an edge, as the
    // curve of a very low page does.
    void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = At(x, y);
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
};

// A report page as the plotter draws it: white, a grey grid, a black curve,
// a red dotted limit line, and rows of text-like marks.
inline BgrImage MakeReportPage(int width = 1800, int height = 1200) {
    BgrImage page(width, height);
    for (int y = 100; y < height - 100; ++y)
        for (int x = 100; x < width - 100; ++x)
            if ((x - 100) % 50 == 0 || (y - 100) % 50 == 0) page.Set(x, y, 192, 192, 192);
    for (int x = 100; x < width - 100; ++x) {
        // A damped sine about the middle row. With the default size, x = 100 gives 600 + 300 x
        // 0.618 x 0.951 = 776.
        const int y = int(height / 2 + 300 * std::sin(x / 150.0) * std::exp(-x / 2000.0));
        for (int t = 0; t < 3; ++t) page.Set(x, y + t, 0, 0, 0);
    }
    for (int x = 100; x < width - 100; ++x)
        if (x % 2 == 0) page.Set(x, 300, 200, 0, 0);
    // A fixed seed, and a generator whose output the C++ standard defines, give the same marks on
    // each run.
    std::mt19937 random(47);
    for (int line = 0; line < 4; ++line)
        for (int cell = 0; cell < 120; ++cell)
            for (int stroke = 0; stroke < 4; ++stroke) {
                const int x0 = 100 + cell * 9 + int(random() % 6), y0 = 20 + line * 18 + int(random() % 4);
                const bool across = random() % 2;
                for (int i = 0; i < 7; ++i) page.Set(x0 + (across ? i : 0), y0 + (across ? 0 : i), 0, 0, 0);
            }
    return page;
}

// Red rises from left to right, green from top to bottom, and blue falls from 255 to 0 along the
// diagonal. Both sides must be at least 2, because width - 1 and height - 1 are divisors.
inline BgrImage MakeGradient(int width, int height) {
    BgrImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.Set(x, y, uint8_t(255 * x / (width - 1)), uint8_t(255 * y / (height - 1)),
                      uint8_t(255 - 255 * (x + y) / (width + height - 2)));
    return image;
}

// Takes the low 8 bits of one generator step for each byte, row padding included; the same seed
// and size repeat the picture.
inline BgrImage MakeNoise(int width, int height, unsigned seed) {
    BgrImage image(width, height);
    std::mt19937 random(seed);
    for (uint8_t& b : image.pixels) b = uint8_t(random());
    return image;
}

struct Decoded {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // top-down, 3 bytes a pixel
    std::string error;
};

namespace detail {
// The libjpeg struct must stay the first member: ErrorExit gets only a pointer to it and casts
// that back to the whole manager.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};
// libjpeg requires that error_exit does not return, and its default one ends the process. This one
// keeps the message and jumps to the caller's setjmp, whose frame must still be active.
inline void ErrorExit(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}
}  // namespace detail

// fancy: libjpeg's smoothing chroma upsampling (a viewer's default); without
// it each chroma sample is repeated over its 2 x 2 group.
inline Decoded DecodeJpeg(const uint8_t* data, size_t size, bool fancy = true) {
    Decoded result;
    jpeg_decompress_struct info;
    detail::ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    // Set after jpeg_std_error, which fills in the default handlers.
    errors.base.error_exit = detail::ErrorExit;
    errors.message[0] = 0;
    if (setjmp(errors.jump)) {
        result.ok = false;
        result.error = errors.message;
        jpeg_destroy_decompress(&info);
        return result;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header sets the default output options, so both choices have to follow it and
    // precede jpeg_start_decompress.
    info.out_color_space = JCS_RGB;
    info.do_fancy_upsampling = fancy ? TRUE : FALSE;
    jpeg_start_decompress(&info);
    result.width = int(info.output_width);
    result.height = int(info.output_height);
    result.rgb.resize(size_t(result.width) * size_t(result.height) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = result.rgb.data() + size_t(info.output_scanline) * size_t(result.width) * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // Corrupt data that libjpeg can work around only raises a warning count. That counts as a
    // failure here, though the size and pixels are filled in.
    result.ok = errors.base.num_warnings == 0;
    if (!result.ok) result.error = "libjpeg warnings";
    return result;
}

inline Decoded DecodeJpeg(const std::vector<uint8_t>& bytes, bool fancy = true) {
    return DecodeJpeg(bytes.data(), bytes.size(), fancy);
}

// libjpeg's own baseline file of the bitmap: BGR input, 4:2:0, fast DCT,
// standard tables, into a buffer kept between calls.
struct ReferenceEncoder {
    std::vector<uint8_t> storage;
    size_t size = 0;
    const uint8_t* data() const { return storage.data(); }
    // Copies only the bytes of the last successful Encode; storage is normally longer than the
    // file it holds.
    std::vector<uint8_t> Bytes() const {
        return std::vector<uint8_t>(storage.begin(), storage.begin() + long(size));
    }

    bool Encode(const BgrImage& image, int quality) {
        const size_t needed = image.pixels.size() + 65536;
        if (storage.size() < needed) storage.resize(needed);
        unsigned char* buffer = storage.data();
        unsigned long length = static_cast<unsigned long>(storage.size());
        jpeg_compress_struct info;
        detail::ErrorManager errors;
        info.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = detail::ErrorExit;
        if (setjmp(errors.jump)) {
            jpeg_destroy_compress(&info);
            if (buffer != storage.data()) std::free(buffer);
            return false;
        }
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &buffer, &length);
        info.image_width = JDIMENSION(image.width);
        info.image_height = JDIMENSION(image.height);
        info.input_components = 3;
        info.in_color_space = JCS_EXT_BGR;
        // Needs in_color_space to be set already, and overwrites the other settings, so quality,
        // DCT method and sampling come after it.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, quality, TRUE);
        info.dct_method = JDCT_IFAST;
        // Luma gets 2 x 2 samples for each single chroma sample, which is what makes it 4:2:0.
        info.comp_info[0].h_samp_factor = 2;
        info.comp_info[0].v_samp_factor = 2;
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            // At turns the top-down line number into the bottom-up row, so the file comes out
            // upright without a flipped copy.
            JSAMPROW row = const_cast<uint8_t*>(image.At(0, int(info.next_scanline)));
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        // libjpeg leaves the caller's buffer alone when it needs a larger one; the new block is
        // the caller's to free once its bytes are copied.
        if (buffer != storage.data()) {  // grown by the library
            storage.assign(buffer, buffer + length);
            std::free(buffer);
        }
        size = length;
        return true;
    }
};

// RGB peak signal-to-noise ratio of a decoded picture against the bitmap, in dB.
inline double Psnr(const BgrImage& image, const Decoded& decoded) {
    // The decoded picture must have the bitmap's size, since the bitmap's width is used to step
    // through both.
    double sum = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.At(x, y);
            const uint8_t* q = decoded.rgb.data() + (size_t(y) * size_t(image.width) + size_t(x)) * 3;
            for (int c = 0; c < 3; ++c) {
                // The bitmap holds B, G, R and the decoded picture R, G, B, so index 2 - c pairs
                // equal channels.
                const double d = double(p[2 - c]) - double(q[c]);
                sum += d * d;
            }
        }
    const double mse = sum / (double(image.width) * image.height * 3);
    // Equal pictures would divide by zero, so they get a fixed 99. If each channel is off by 1,
    // mse is 1 and the result is 48.13 dB.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace zem::test
