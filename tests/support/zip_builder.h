// ZipBuilder: writes ZIP archives for tests and benchmarks with minizip's own writer, hostile
// ones included (names with "..", absolute names, links). Header-only: whoever includes it
// links minizip (the Medialets ad library opens it only at run time).
//
//   testsupport::writeZip(path, {{"ad-1/index.html", "<html/>"}, {"ad-1/evil", "/etc", /*link=*/true}});
//   server.route("/ad.zip", HTTPServerResponse::text(200, testsupport::zipBytes(entries, scratch)));
//
// Thread-safe: no state.
#pragma once

#include <minizip/zip.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

struct ZipEntry {
    std::string name;
    std::string contents;
    bool link = false;  // a Unix symbolic link whose target is `contents`
};

inline bool writeZip(const std::string& path, const std::vector<ZipEntry>& entries,
                     int level = Z_DEFAULT_COMPRESSION) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (const ZipEntry& entry : entries) {
        zip_fileinfo info{};
        const unsigned mode = entry.link ? (S_IFLNK | 0777) : (S_IFREG | 0644);
        info.external_fa = uLong(mode) << 16;
        const uLong madeByUnix = (3u << 8) | 20u;
        ok = ok &&
             zipOpenNewFileInZip4(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, level, 0,
                                  -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, madeByUnix, 0) == ZIP_OK &&
             zipWriteInFileInZip(zip, entry.contents.data(), unsigned(entry.contents.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// The bytes of such an archive, for a peer to serve; written through `scratchPath`, which
// is removed. Empty when it cannot be written.
inline std::string zipBytes(const std::vector<ZipEntry>& entries, const std::string& scratchPath) {
    std::string bytes;
    if (writeZip(scratchPath, entries))
        if (std::FILE* file = std::fopen(scratchPath.c_str(), "rb")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
            std::fclose(file);
        }
    std::remove(scratchPath.c_str());
    return bytes;
}

}  // namespace testsupport
