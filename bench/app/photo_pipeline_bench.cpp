// One full-size album photo through the viewer's pipeline: a 3000 by 2000 JPEG decoded,
// scaled to fit 960 by 640, encoded as JPEG at quality 0.75 and stored on the device
// (photo_storage.h, then ObjectArchiver, the write waited for). The peer does the same
// steps directly: libjpeg-turbo decodes into a Cairo image surface, Cairo scales it with
// the same filter (nearest), libjpeg-turbo encodes at quality 75, and the bytes are
// written atomically to a file.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <jpeglib.h>
#include <stdlib.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/image.h"
#include "src/app/storage/archive_writer.h"
#include "src/app/storage/object_archiver.h"
#include "src/app/storage/photo_storage.h"

namespace {

// Times one large photo through the application's storage path against the same decode, scale,
// encode and write done directly with libjpeg-turbo and Cairo. The source JPEG is generated once,
// before any timing, so both sides start from identical bytes and neither pays for making them.
// The application side passes the bytes to storablePhotoData, archives the result under kName and
// waits on the shared ArchiveWriter for that path. The peer decodes into a Cairo surface, scales
// it, re-encodes it and writes a file. main builds a temporary sandbox first, runs nine randomly
// interleaved repetitions, prints the ratio and removes the sandbox once the writer is idle.
constexpr int kWidth = 3000, kHeight = 2000;
constexpr const char* kName = "http://127.0.0.1/photos/harbour.jpg";

// A photo-like picture: smooth gradients with some texture, so the encoder has work.
const platform::Data& photo() {
    // Built on the first call only; later calls return the same bytes. The first pixel component
    // runs from 0 to 254 across the width (2999 * 255 / 3000 = 254), the second does the same down
    // the height, and the third stays within 100..160.
    static platform::Data bytes = [] {
        auto bitmap = platform::Bitmap::create(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                bitmap->setPixel(x, y, {std::uint8_t(x * 255 / kWidth), std::uint8_t(y * 255 / kHeight),
                                        std::uint8_t((x * 7 + y * 13) % 61 + 100), 255});
        return *platform::ImageJPEGRepresentation(*platform::Image::imageWithCGImage(bitmap), 0.9);
    }();
    return bytes;
}

// manager must stay the first member: libjpeg keeps a pointer to it in info->err, and jpegFailed
// casts that pointer back to the whole JPEGError to reach jump.
struct JPEGError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error exit with a jump back to the caller's setjmp, which cleans up
// and returns that function's failure value.
void jpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<JPEGError*>(info->err)->jump, 1); }

// libjpeg-turbo straight into a Cairo surface (BGRA is Cairo's ARGB32 on this machine).
cairo_surface_t* peerDecode(const platform::Data& bytes) {
    jpeg_decompress_struct info;
    JPEGError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFailed;
    cairo_surface_t* surface = nullptr;
    // Zero on the first pass; nonzero only after jpegFailed jumps back, when the decoder and any
    // surface already made are released and nullptr is returned.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        if (surface) cairo_surface_destroy(surface);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), bytes.size());
    jpeg_read_header(&info, TRUE);
    // Set after reading the header and before starting decompression, so libjpeg-turbo emits four
    // bytes per pixel and rows land directly in the ARGB32 surface.
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(info.output_width), int(info.output_height));
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    while (info.output_scanline < info.output_height) {
        // Rows are placed at scanline * stride, since Cairo's stride can be wider than width * 4.
        JSAMPROW row = data + std::size_t(info.output_scanline) * std::size_t(stride);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // Tells Cairo its pixels were written directly, before the surface is used as a drawing
    // source.
    cairo_surface_mark_dirty(surface);
    return surface;
}

cairo_surface_t* peerScale(cairo_surface_t* source, int width, int height) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(target);
    // For 3000 by 2000 into 960 by 640, both factors are 0.32, so the aspect ratio is kept.
    cairo_scale(cr, double(width) / cairo_image_surface_get_width(source), double(height) / cairo_image_surface_get_height(source));
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Flushes pending drawing before peerEncode reads the surface's memory directly.
    cairo_surface_flush(target);
    return target;
}

std::string peerEncode(cairo_surface_t* surface, int quality) {
    jpeg_compress_struct info;
    JPEGError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFailed;
    unsigned char* out = nullptr;
    unsigned long length = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        free(out);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &length);
    info.image_width = JDIMENSION(cairo_image_surface_get_width(surface));
    info.image_height = JDIMENSION(cairo_image_surface_get_height(surface));
    info.input_components = 4;
    // BGRX takes the four-byte pixels and ignores the fourth byte; input_components must be 4 to
    // match.
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = data + std::size_t(info.next_scanline) * std::size_t(stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest allocated out with malloc, so the bytes are copied out and then freed.
    std::string bytes(reinterpret_cast<char*>(out), length);
    free(out);
    return bytes;
}

void PhotoPipeline(benchmark::State& state) {
    std::string path = ObjectArchiver::archivePathForName(kName);
    std::size_t stored = 0;
    for (auto _ : state) {
        auto bytes = storablePhotoData(photo());
        if (!bytes) {
            state.SkipWithError("the photo did not decode");
            return;
        }
        stored = bytes->size();
        ObjectArchiver(platform::Value(std::move(*bytes)), kName);
        // Waiting on the archive path puts the write itself inside the measured time.
        ArchiveWriter::shared().waitForPath(path);
    }
    state.counters["stored_bytes"] = double(stored);
}
// Wall-clock time, so the wait for the writer counts and not just this thread's CPU time.
BENCHMARK(PhotoPipeline)->Unit(benchmark::kMillisecond)->UseRealTime();

void PeerLibjpegCairo(benchmark::State& state) {
    std::string path = platform::joinPath(platform::Sandbox::documentsDirectory(), "peer.jpg");
    std::size_t stored = 0;
    for (auto _ : state) {
        cairo_surface_t* full = peerDecode(photo());
        if (!full) {
            state.SkipWithError("the peer could not decode the photo");
            return;
        }
        cairo_surface_t* scaled = peerScale(full, 960, 640);
        cairo_surface_destroy(full);
        std::string jpeg = peerEncode(scaled, 75);
        cairo_surface_destroy(scaled);
        stored = jpeg.size();
        platform::writeFileAtomically(path, jpeg);
    }
    state.counters["stored_bytes"] = double(stored);
}
BENCHMARK(PeerLibjpegCairo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    char folder[] = "/tmp/varnex-photo-bench-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    std::string root = folder;
    platform::createDirectory(root + "/bundle");
    // All sandbox roots sit inside the temporary folder, so removing it clears everything both
    // sides wrote.
    platform::Sandbox::configure({root + "/bundle", root + "/home", root + "/device"});
    photo();  // made before any timing

    bench::RatioReporter reporter;
    bool ran = bench::runBenchmarks(argc, argv, reporter, {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true"});
    if (ran)
        reporter.printRatios("\nratio (photo pipeline / libjpeg-turbo and Cairo directly, lower is better):",
                             {{"PhotoPipeline/real_time", "PeerLibjpegCairo/real_time"}});
    // Waits for every queued write before the folder is removed beneath the writer.
    ArchiveWriter::shared().waitUntilIdle();
    platform::removeItem(root);
    return ran ? 0 : 1;
}
