// MedialetsZip: expands the ad and close-button bundles (ZIP archives) into their cache
// folders, with minizip's library called directly.
//
// An archive from a server is outside input, so expansion is contained: every entry goes
// into a fresh staging folder beside the target; the whole archive fails, leaving nothing,
// when an entry is absolute or has "..", a backslash or a drive, is a link, names a
// database or journal, or when the archive passes the caps (settings
// medialets_zip_max_uncompressed_bytes, 64 MB, and medialets_zip_max_entries, 4,096,
// counted while inflating). Files are created without following links. Only the expected
// folder (the ad ID, the skin or the onboard bundle's name) moves into the target, where it
// replaces its old copy; the rest (the "__MACOSX" folder of archives made on a desktop
// included) is dropped with the staging folder.
//
//   int status = MedialetsZip::unzip(downloaded, MedialetsAdServer::cachedAdsFolderPath(), adID);
//   if (status == MedialetsZip::Expanded && platform::fileExists(folder + "/" + adID)) ...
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
        // Not found, not a ZIP archive, corrupt, or refused (see above).
        ArchiveUnusable = 1,
        // The target folder does not exist or cannot be written.
        FolderUnreachable = -1,
    };

    // Expands `archivePath` (or, when that cannot be opened, `archivePath` + ".zip") and
    // moves its folder `expectedFolder` into `targetFolder`. An archive without that folder
    // expands to nothing and still answers Expanded; the caller looks for the folder.
    static int unzip(const std::string& archivePath, const std::string& targetFolder,
                     const std::string& expectedFolder);
};
