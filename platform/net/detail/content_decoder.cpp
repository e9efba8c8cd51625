/*
 * Wraps one zlib inflate stream per response body. forEncoding() normalizes the encoding name and
 * picks the window setting; decode() feeds each piece through a fixed stack buffer, and for
 * "deflate" keeps the first input so it can restart as raw deflate when the zlib wrapper is
 * missing.
 */
#include "platform/net/detail/content_decoder.h"

#include <zlib.h>

#include <cctype>

namespace platform::net_detail {

struct ContentDecoder::Stream {
    // inflateEnd runs only when inflateInit2 succeeded, which is what sets live.
    z_stream z{};
    bool live = false;
    ~Stream() {
        if (live) inflateEnd(&z);
    }
};

std::unique_ptr<ContentDecoder> ContentDecoder::forEncoding(const std::string& encoding) {
    std::string e;
    // Blanks are dropped and letters lowercased, so " GZip " matches "gzip".
    for (char c : encoding)
        if (!std::isspace(static_cast<unsigned char>(c))) e.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    std::unique_ptr<ContentDecoder> d(new ContentDecoder());
    if (e == "gzip" || e == "x-gzip") {
        // 15 + 32 is zlib's setting for a 32 KB window with automatic gzip or zlib header
        // detection; 15 alone expects the zlib wrapper, and -15 below means raw deflate.
        if (!d->init(15 + 32)) return nullptr;
    } else if (e == "deflate") {
        d->deflate_ = true;
        if (!d->init(15)) return nullptr;
    } else {
        return nullptr;
    }
    return d;
}

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::init(int windowBits) {
    z_ = std::make_unique<Stream>();
    if (inflateInit2(&z_->z, windowBits) != Z_OK) return false;
    z_->live = true;
    return true;
}

bool ContentDecoder::decode(const std::uint8_t* data, std::size_t length, Data& out) {
    if (length == 0) return true;
    if (ended_) return true;  // trailing bytes after the stream are ignored
    // Input is copied only until output appears, and the current piece is included, since a retry
    // replays from the very start.
    if (deflate_ && !triedRaw_ && out.empty()) pending_.insert(pending_.end(), data, data + length);
    z_->z.next_in = const_cast<Bytef*>(data);
    z_->z.avail_in = uInt(length);
    std::uint8_t buffer[64 * 1024];
    while (z_->z.avail_in > 0) {
        z_->z.next_out = buffer;
        z_->z.avail_out = sizeof buffer;
        int rc = inflate(&z_->z, Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - z_->z.avail_out));
        if (rc == Z_STREAM_END) {
            ended_ = true;
            return true;
        }
        // Only while no output has been seen; triedRaw_ limits the retry to one, which also ends
        // the recursion below.
        if (rc == Z_DATA_ERROR && deflate_ && !triedRaw_ && !sawInput_) {
            // A "deflate" body without the zlib wrapper: start over as raw deflate.
            triedRaw_ = true;
            Data again = std::move(pending_);
            pending_.clear();
            z_.reset();
            if (!init(-15)) return false;
            out.clear();
            return decode(again.data(), again.size(), out);
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
        // Buffer space was left yet inflate made no progress, so the loop stops instead of
        // spinning on the leftover input.
        if (rc == Z_BUF_ERROR && z_->z.avail_out != 0) break;
    }
    if (!out.empty() || z_->z.total_out > 0) {
        sawInput_ = true;
        pending_.clear();
    }
    return true;
}

}  // namespace platform::net_detail
