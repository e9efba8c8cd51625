// GIF through giflib: the first frame only, placed on the logical screen, with its
// transparent colour. Records are read one by one (no slurp), so an animation of many
// frames costs no more than its first.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ui/image_codec.h"

namespace platform {

namespace {

struct Reader {
    const std::uint8_t* bytes;
    std::size_t length;
    std::size_t offset;
};

// giflib's input callback copies at most the bytes left after `offset`, so a request past the end
// gets a short count, not a read beyond `length`; a negative request copies nothing.
int readGifFromMemory(GifFileType* gif, GifByteType* buf, int n) {
    auto* r = static_cast<Reader*>(gif->UserData);
    std::size_t left = r->length - r->offset;
    std::size_t take = n < 0 ? 0 : std::min<std::size_t>(std::size_t(n), left);
    std::memcpy(buf, r->bytes + r->offset, take);
    r->offset += take;
    return int(take);
}

// The deleter for the unique_ptr below, so every early return closes the giflib handle; the close
// error code is dropped.
struct GifCloser {
    void operator()(GifFileType* g) const {
        int err = 0;
        DGifCloseFile(g, &err);
    }
};

}  // namespace

std::optional<DecodedImage> decodeGIF(const std::uint8_t* bytes, std::size_t length) {
    if (!bytes || length < 6 || std::memcmp(bytes, "GIF8", 4) != 0) return std::nullopt;
    Reader reader{bytes, length, 0};
    int err = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, readGifFromMemory, &err));
    if (!gif) return std::nullopt;
    int screenW = gif->SWidth, screenH = gif->SHeight;
    // The logical screen size is checked before anything is allocated, because the bitmap is later
    // made at this size, not at the frame's.
    if (!Bitmap::sizeAllowed(screenW, screenH)) return std::nullopt;

    // A Graphics Control extension before the image sets this; it stays -1 when none is seen.
    int transparent = -1;
    GifRecordType type;
    do {
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return std::nullopt;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) return std::nullopt;
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
            }
            // The remaining sub-blocks must be read before the next record type can be.
            while (ext)
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return std::nullopt;
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return std::nullopt;
            const GifImageDesc& d = gif->Image;
            // The frame's local colour table wins over the screen's global one; with neither, the
            // indices have nothing to map through.
            ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
            if (!map || d.Width <= 0 || d.Height <= 0 || !Bitmap::sizeAllowed(d.Width, d.Height)) return std::nullopt;
            // Sized only after the check above: one palette index byte per frame pixel, in row
            // order.
            std::vector<GifByteType> indices(std::size_t(d.Width) * d.Height);
            if (d.Interlace) {
                // Interlaced rows arrive in four passes, each put at its own row: for a height of
                // 5, pass 0 gives row 0, pass 1 row 4, pass 2 row 2, and pass 3 rows 1 and 3.
                static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
                for (int pass = 0; pass < 4; ++pass)
                    for (int y = start[pass]; y < d.Height; y += step[pass])
                        if (DGifGetLine(gif.get(), &indices[std::size_t(y) * d.Width], d.Width) == GIF_ERROR) return std::nullopt;
            } else {
                for (int y = 0; y < d.Height; ++y)
                    if (DGifGetLine(gif.get(), &indices[std::size_t(y) * d.Width], d.Width) == GIF_ERROR) return std::nullopt;
            }
            // The frame is placed at (Left, Top) on a bitmap of screen size; the checks below clip
            // any part beyond the screen.
            auto bitmap = Bitmap::create(screenW, screenH);
            if (!bitmap) return std::nullopt;
            std::uint8_t* px = bitmap->data();
            for (int y = 0; y < d.Height; ++y) {
                int sy = d.Top + y;
                if (sy < 0 || sy >= screenH) continue;
                for (int x = 0; x < d.Width; ++x) {
                    int sx = d.Left + x;
                    if (sx < 0 || sx >= screenW) continue;
                    int idx = indices[std::size_t(y) * d.Width + x];
                    // A transparent index, or one past the colour table, leaves the bitmap's pixel
                    // as created.
                    if (idx == transparent || idx >= map->ColorCount) continue;
                    const GifColorType& c = map->Colors[idx];
                    std::uint8_t* p = px + std::size_t(sy) * bitmap->stride() + std::size_t(sx) * 4;
                    p[0] = c.Blue;
                    p[1] = c.Green;
                    p[2] = c.Red;
                    p[3] = 255;
                }
            }
            bitmap->markDirty();
            // Only the first image is decoded; later frames are never read.
            return DecodedImage{bitmap, ImageOrientation::Up};
        }
    } while (type != TERMINATE_RECORD_TYPE);
    // Reached when the terminator comes before any image.
    return std::nullopt;
}

}  // namespace platform
