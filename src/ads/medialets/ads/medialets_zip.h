// MedialetsZip: expands the ad and close-button bundles (ZIP archives) into their cache
// folders, with minizip's library called directly (opened at first use: minizip_library.h).
//
// An archive from a server is outside input, so expansion is contained: every entry goes
// into a fresh staging folder beside the target; the whole archive fails, leaving nothing,
// when an entry is absolute or has "..", a backslash or a drive, is a link, names a
// database or journal, has a name over 1,024 bytes or deeper than 32 folders, or when the
// archive passes the caps (settings medialets_zip_max_uncompressed_bytes, 64 MB, and
// medialets_zip_max_entries, 4,096, counted while inflating; and 4,096 folders made). Files are created without
// following links, and each folder is made once. Only the expected folder (the ad ID, the
// skin or the onboard bundle's name) moves into the target, where it replaces its old copy;
// the rest (the "__MACOSX" folder of archives made on a desktop included) is dropped with
// the staging folder. An archive without the expected folder is refused like a hostile
// one, so the old copy is never taken for an update. Every refusal, an archive that cannot
// be read at all included, logs "refused archive <path>: <why>" (internal level).
//
//   if (MedialetsZip::unzip(downloaded, MedialetsAdServer::cachedAdsFolderPath(), adID) == MedialetsZip::Expanded)
//       ...  // the folder adID came out of this archive
//
// `zip` writes an archive from a command line, as minizip's command-line zipper would; no
// part of the system calls it.
//
// Thread-safe: no working directory or other process state is touched, so two expansions
// may run at once (into different expected folders).
#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/settings.h"

inline constexpr platform::Setting kMedialetsZipMaxBytesSetting{"medialets_zip_max_uncompressed_bytes", "67108864"};
inline constexpr platform::Setting kMedialetsZipMaxEntriesSetting{"medialets_zip_max_entries", "4096"};

class MedialetsZip {
public:
    enum Status : int {
        Expanded = 0,
        // Not found, not a ZIP archive, corrupt, without the expected folder, or refused (see above).
        ArchiveUnusable = 1,
        // The target folder does not exist or cannot be written.
        FolderUnreachable = -1,
    };

    // Expands `archivePath` (or, when that cannot be opened, `archivePath` + ".zip") and
    // moves its folder `expectedFolder` into `targetFolder`. Expanded only when that folder
    // came out of this archive.
    static int unzip(const std::string& archivePath, const std::string& targetFolder,
                     const std::string& expectedFolder);
    // The size cap (medialets_zip_max_uncompressed_bytes), which bundle downloads keep to as well.
    static std::uint64_t maxBytes();

    // The command line split at each single blank: the archive's path first, then options
    // ("-0" to "-9" the compression level, "-j" names without their folders, "-a" adds to an
    // existing archive instead of replacing it) and the files to add, each stored under its
    // name as given without leading slashes. Writes only the archive. 0 on success, else
    // minizip's status (ZIP_ERRNO when a file cannot be read, the archive written or minizip
    // opened, ZIP_PARAMERROR for a line without an archive).
    static int zip(const std::string& commandLine);
};
