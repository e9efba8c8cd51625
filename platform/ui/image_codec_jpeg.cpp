// JPEG through libjpeg(-turbo). libjpeg reports fatal errors by calling error_exit, which
// must not return; it jumps back to the setjmp in the small C-style functions below,
// whose state lives in plain structs so nothing C++ is skipped by the jump.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/ui/image_codec.h"

namespace platform {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool truncated;
};

void onError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level) {
    // A file that ends early is a broken file here, not a grey-filled picture.
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) err->truncated = true;
}

void silence(j_common_ptr) {}

std::uint16_t read16(const std::uint8_t* p, bool little) { return little ? std::uint16_t(p[0] | p[1] << 8) : std::uint16_t(p[0] << 8 | p[1]); }
std::uint32_t read32(const std::uint8_t* p, bool little) {
    return little ? std::uint32_t(p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24)
                  : std::uint32_t(std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}

// The orientation tag (0x0112) of an EXIF APP1 segment; 1 when absent or unreadable.
int exifOrientation(const std::uint8_t* d, std::size_t n) {
    if (n < 14 || std::memcmp(d, "Exif\0\0", 6) != 0) return 1;
    d += 6;
    n -= 6;
    bool little;
    if (d[0] == 'I' && d[1] == 'I') little = true;
    else if (d[0] == 'M' && d[1] == 'M') little = false;
    else return 1;
    std::uint32_t ifd = read32(d + 4, little);
    if (ifd > n || n - ifd < 2) return 1;
    std::uint16_t count = read16(d + ifd, little);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t entry = std::size_t(ifd) + 2 + std::size_t(i) * 12;
        if (entry + 12 > n) return 1;
        if (read16(d + entry, little) == 0x0112) {
            int v = read16(d + entry + 8, little);
            return v >= 1 && v <= 8 ? v : 1;
        }
    }
    return 1;
}

ImageOrientation fromExif(int v) {
    switch (v) {
        case 2: return ImageOrientation::UpMirrored;
        case 3: return ImageOrientation::Down;
        case 4: return ImageOrientation::DownMirrored;
        case 5: return ImageOrientation::LeftMirrored;
        case 6: return ImageOrientation::Right;
        case 7: return ImageOrientation::RightMirrored;
        case 8: return ImageOrientation::Left;
        default: return ImageOrientation::Up;
    }
}

struct DecodeState {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    std::uint8_t* pixels;   // the bitmap's B, G, R, A rows (not owned), `stride` bytes apart
    std::size_t stride;
    std::uint8_t* cmykRow;  // malloc'd, for CMYK files
    int width, height, exif;
    bool cmyk;
};

// The header, up to the start of decompression; 0 success (the decompressor stays open
// for readPixels or abandonDecode), 1 failure. Only plain data crosses the jump.
int readHeader(DecodeState* s, const std::uint8_t* bytes, std::size_t length) {
    s->cinfo.err = jpeg_std_error(&s->err.base);
    s->err.base.error_exit = onError;
    s->err.base.emit_message = onMessage;
    s->err.base.output_message = silence;
    s->err.truncated = false;
    if (setjmp(s->err.jump)) {
        jpeg_destroy_decompress(&s->cinfo);
        return 1;
    }
    jpeg_create_decompress(&s->cinfo);
    jpeg_mem_src(&s->cinfo, bytes, static_cast<unsigned long>(length));
    jpeg_save_markers(&s->cinfo, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&s->cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&s->cinfo);
        return 1;
    }
    for (auto* m = s->cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1) s->exif = exifOrientation(m->data, m->data_length);
    if (!Bitmap::sizeAllowed(s->cinfo.image_width, s->cinfo.image_height)) {
        jpeg_destroy_decompress(&s->cinfo);
        return 1;
    }
    s->cmyk = s->cinfo.jpeg_color_space == JCS_CMYK || s->cinfo.jpeg_color_space == JCS_YCCK;
    s->cinfo.out_color_space = s->cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&s->cinfo);
    s->width = int(s->cinfo.output_width);
    s->height = int(s->cinfo.output_height);
    return 0;
}

void abandonDecode(DecodeState* s) {
    if (setjmp(s->err.jump) == 0) jpeg_destroy_decompress(&s->cinfo);
}

// The rows, straight into s->pixels (the bitmap's own memory: a second whole-picture
// buffer would cost as much in fresh pages as the decoding itself); 0 success, 1 failure.
int readPixels(DecodeState* s) {
    if (setjmp(s->err.jump)) {
        jpeg_destroy_decompress(&s->cinfo);
        return 1;
    }
    if (s->cmyk) s->cmykRow = static_cast<std::uint8_t*>(std::malloc(std::size_t(s->width) * 4));
    if (s->cmyk && !s->cmykRow) {
        jpeg_destroy_decompress(&s->cinfo);
        return 1;
    }
    while (s->cinfo.output_scanline < s->cinfo.output_height) {
        std::uint8_t* row = s->pixels + std::size_t(s->cinfo.output_scanline) * s->stride;
        JSAMPROW rows[1] = {s->cmyk ? s->cmykRow : row};
        if (jpeg_read_scanlines(&s->cinfo, rows, 1) != 1) break;
        if (s->cmyk) {
            // Files with CMYK are written inverted by the common tools.
            bool inverted = s->cinfo.saw_Adobe_marker;
            for (int x = 0; x < s->width; ++x) {
                unsigned c = s->cmykRow[x * 4], m = s->cmykRow[x * 4 + 1], y = s->cmykRow[x * 4 + 2], k = s->cmykRow[x * 4 + 3];
                if (!inverted) { c = 255 - c; m = 255 - m; y = 255 - y; k = 255 - k; }
                row[x * 4 + 0] = std::uint8_t(y * k / 255);
                row[x * 4 + 1] = std::uint8_t(m * k / 255);
                row[x * 4 + 2] = std::uint8_t(c * k / 255);
                row[x * 4 + 3] = 255;
            }
        }
        if (s->err.truncated) break;
    }
    if (s->err.truncated || s->cinfo.output_scanline < s->cinfo.output_height) {
        jpeg_destroy_decompress(&s->cinfo);
        return 1;
    }
    jpeg_finish_decompress(&s->cinfo);
    jpeg_destroy_decompress(&s->cinfo);
    return s->err.truncated ? 1 : 0;
}

struct EncodeState {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    unsigned char* out;
    unsigned long outSize;
};

int encodeInto(EncodeState* s, const Bitmap* bitmap, int quality) {
    s->cinfo.err = jpeg_std_error(&s->err.base);
    s->err.base.error_exit = onError;
    s->err.base.output_message = silence;
    if (setjmp(s->err.jump)) {
        jpeg_destroy_compress(&s->cinfo);
        return 1;
    }
    jpeg_create_compress(&s->cinfo);
    jpeg_mem_dest(&s->cinfo, &s->out, &s->outSize);
    s->cinfo.image_width = JDIMENSION(bitmap->width());
    s->cinfo.image_height = JDIMENSION(bitmap->height());
    s->cinfo.input_components = 4;
    // Premultiplied pixels with the alpha byte skipped are the picture over black.
    s->cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&s->cinfo);
    jpeg_set_quality(&s->cinfo, quality, TRUE);
    jpeg_start_compress(&s->cinfo, TRUE);
    while (s->cinfo.next_scanline < s->cinfo.image_height) {
        JSAMPROW row[1] = {const_cast<std::uint8_t*>(bitmap->data()) + std::size_t(s->cinfo.next_scanline) * bitmap->stride()};
        jpeg_write_scanlines(&s->cinfo, row, 1);
    }
    jpeg_finish_compress(&s->cinfo);
    jpeg_destroy_compress(&s->cinfo);
    return 0;
}

}  // namespace

std::optional<DecodedImage> decodeJPEG(const std::uint8_t* bytes, std::size_t length) {
    if (!bytes || length < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
    auto* s = static_cast<DecodeState*>(std::calloc(1, sizeof(DecodeState)));
    if (!s) return std::nullopt;
    s->exif = 1;
    std::optional<DecodedImage> result;
    if (readHeader(s, bytes, length) == 0) {
        auto bitmap = Bitmap::create(s->width, s->height);
        if (!bitmap) {
            abandonDecode(s);
        } else {
            s->pixels = bitmap->data();
            s->stride = std::size_t(bitmap->stride());
            if (readPixels(s) == 0) {
                bitmap->markDirty();
                result = DecodedImage{bitmap, fromExif(s->exif)};
            }
        }
    }
    std::free(s->cmykRow);
    std::free(s);
    return result;
}

std::optional<Data> encodeJPEG(const Bitmap& bitmap, double quality) {
    int q = int(quality * 100 + 0.5);
    q = q < 1 ? 1 : q > 100 ? 100 : q;
    auto* s = static_cast<EncodeState*>(std::calloc(1, sizeof(EncodeState)));
    if (!s) return std::nullopt;
    int rc = encodeInto(s, &bitmap, q);
    std::optional<Data> result;
    if (rc == 0 && s->out) result = Data(s->out, s->out + s->outSize);
    std::free(s->out);
    std::free(s);
    return result;
}

}  // namespace platform
