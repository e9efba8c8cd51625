// ASIHTTPRequest's compression helpers on zlib. Everything written is gzip (window bits
// 31: a gzip wrapper, default level, memory level 8, default strategy); inflation uses
// window bits 47, which takes a gzip or a zlib wrapper.
//
// The file helpers answer 0 on success; inflation answers 1 when the destination cannot
// be created, -1 on a read or write error, -3 (Z_DATA_ERROR) for corrupt data, a stream
// that ends early or one that needs a dictionary, and -4 (Z_MEM_ERROR) without memory;
// deflation answers 1 or -1 the same way.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "src/http/asi_http_request.h"
#include "src/http/asi_large_buffer.h"

using platform::Data;

namespace {

constexpr std::size_t kChunk = 16384;
constexpr std::size_t kInflateSlice = 256 * 1024;
constexpr int kGzipWindowBits = 31;
constexpr int kAnyWrapperWindowBits = 47;
constexpr int kMemoryLevel = 8;
constexpr std::size_t kGzipMinimumSize = 18;  // header and trailer
constexpr std::size_t kDeflateMaximumExpansion = 1032;
constexpr std::size_t kTrailerSlack = 64;  // so the trailer is read in the same pass

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct InflateStream {
    z_stream z{};
    bool initialised = false;
    ~InflateStream() {
        if (initialised) inflateEnd(&z);
    }
};

struct DeflateStream {
    z_stream z{};
    bool initialised = false;
    ~DeflateStream() {
        if (initialised) deflateEnd(&z);
    }
};

}  // namespace

std::optional<Data> ASIHTTPRequest::compressData(const Data& data) {
    if (data.empty()) return data;
    DeflateStream s;
    if (deflateInit2(&s.z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    s.initialised = true;
    Data out(kChunk);
    s.z.next_in = const_cast<Bytef*>(data.data());
    s.z.avail_in = uInt(data.size());
    int status;
    do {
        if (s.z.total_out >= out.size()) out.resize(out.size() + kChunk);
        s.z.next_out = out.data() + s.z.total_out;
        s.z.avail_out = uInt(out.size() - s.z.total_out);
        status = deflate(&s.z, Z_FINISH);
        if (status == Z_STREAM_ERROR) return std::nullopt;
    } while (status != Z_STREAM_END);
    out.resize(s.z.total_out);
    return out;
}

std::optional<Data> ASIHTTPRequest::uncompressZippedData(const Data& data) {
    if (data.empty()) return data;
    InflateStream s;
    if (inflateInit2(&s.z, kAnyWrapperWindowBits) != Z_OK) return std::nullopt;
    s.initialised = true;
    // Room for one and a half times the input to start with, or for what a gzip trailer
    // announces (never more than deflate can expand the input to: the trailer is the
    // sender's word). It grows by half the input at a time, but never by less than a
    // chunk (a tiny input would otherwise never make room) nor by less than half of what
    // is already there (a very compressible body would otherwise be copied over and over).
    std::size_t step = std::max(data.size() / 2, kChunk);
    std::size_t initial = std::max(data.size() + data.size() / 2, kChunk);
    if (data.size() >= kGzipMinimumSize && data[0] == 0x1f && data[1] == 0x8b) {
        const std::uint8_t* t = data.data() + data.size() - 4;
        std::size_t announced = std::size_t(t[0]) | std::size_t(t[1]) << 8 | std::size_t(t[2]) << 16 | std::size_t(t[3]) << 24;
        if (announced / kDeflateMaximumExpansion <= data.size()) initial = std::max(initial, announced + kTrailerSlack);
    }
    Data out;
    asi_detail::reserveLargeBuffer(out, initial);
    s.z.next_in = const_cast<Bytef*>(data.data());
    s.z.avail_in = uInt(data.size());
    for (;;) {
        if (s.z.total_out >= out.capacity())
            asi_detail::reserveLargeBuffer(out, out.capacity() + std::max(step, out.capacity() / 2));
        // The reserved room is opened a slice at a time, so the zero fill and inflate's own
        // writes meet in the cache instead of each streaming through the whole body.
        out.resize(std::min(out.capacity(), std::size_t(s.z.total_out) + kInflateSlice));
        s.z.next_out = out.data() + s.z.total_out;
        s.z.avail_out = uInt(out.size() - s.z.total_out);
        int status = inflate(&s.z, Z_SYNC_FLUSH);
        if (status == Z_STREAM_END) break;
        if (status == Z_OK) continue;
        // Out of room is the only error worth another pass; otherwise the input ran out
        // before the stream ended.
        if (status == Z_BUF_ERROR && s.z.avail_out == 0) continue;
        return std::nullopt;
    }
    out.resize(s.z.total_out);
    int end = inflateEnd(&s.z);
    s.initialised = false;
    if (end != Z_OK) return std::nullopt;
    return out;
}

int ASIHTTPRequest::uncompressZippedDataFromFileToFile(const std::string& sourcePath, const std::string& destinationPath) {
    File source(std::fopen(sourcePath.c_str(), "rb"));
    File destination(std::fopen(destinationPath.c_str(), "wb"));
    if (!destination) return 1;
    if (!source) return -1;
    InflateStream s;
    int status = inflateInit2(&s.z, kAnyWrapperWindowBits);
    if (status != Z_OK) return status;
    s.initialised = true;

    unsigned char in[kChunk];
    unsigned char out[kChunk];
    do {
        s.z.avail_in = uInt(std::fread(in, 1, kChunk, source.get()));
        if (std::ferror(source.get())) return -1;
        if (s.z.avail_in == 0) return Z_DATA_ERROR;  // the file ends before the stream does
        s.z.next_in = in;
        do {
            s.z.avail_out = kChunk;
            s.z.next_out = out;
            status = inflate(&s.z, Z_NO_FLUSH);
            if (status == Z_NEED_DICT) return Z_DATA_ERROR;
            if (status == Z_DATA_ERROR || status == Z_MEM_ERROR || status == Z_STREAM_ERROR) return status;
            std::size_t have = kChunk - s.z.avail_out;
            if (std::fwrite(out, 1, have, destination.get()) != have) return -1;
        } while (s.z.avail_out == 0);
    } while (status != Z_STREAM_END);
    if (std::fflush(destination.get()) != 0) return -1;
    return 0;
}

int ASIHTTPRequest::compressDataFromFileToFile(const std::string& sourcePath, const std::string& destinationPath) {
    File source(std::fopen(sourcePath.c_str(), "rb"));
    File destination(std::fopen(destinationPath.c_str(), "wb"));
    if (!destination) return 1;
    if (!source) return -1;
    DeflateStream s;
    int status = deflateInit2(&s.z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY);
    if (status != Z_OK) return status;
    s.initialised = true;

    unsigned char in[kChunk];
    unsigned char out[kChunk];
    int flush;
    do {
        s.z.avail_in = uInt(std::fread(in, 1, kChunk, source.get()));
        if (std::ferror(source.get())) return -1;
        flush = std::feof(source.get()) ? Z_FINISH : Z_NO_FLUSH;
        s.z.next_in = in;
        do {
            s.z.avail_out = kChunk;
            s.z.next_out = out;
            if (deflate(&s.z, flush) == Z_STREAM_ERROR) return -1;
            std::size_t have = kChunk - s.z.avail_out;
            if (std::fwrite(out, 1, have, destination.get()) != have) return -1;
        } while (s.z.avail_out == 0);
    } while (flush != Z_FINISH);
    if (std::fflush(destination.get()) != 0) return -1;
    return 0;
}
