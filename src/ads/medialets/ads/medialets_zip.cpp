#include "src/ads/medialets/ads/medialets_zip.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/foundation/file_system.h"
#include "platform/foundation/value.h"
#include "src/ads/medialets/ads/minizip_library.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"

namespace {

using Log = MedialetsAnalyticsManager;

// The archive, closed when it goes.
class OpenArchive {
public:
    OpenArchive(const MinizipLibrary& minizip, const std::string& path)
        : minizip_(minizip), zip_(minizip.unzOpen64(path.c_str())) {}
    ~OpenArchive() {
        if (zip_) minizip_.unzClose(zip_);
    }
    OpenArchive(const OpenArchive&) = delete;
    OpenArchive& operator=(const OpenArchive&) = delete;
    unzFile get() const { return zip_; }

private:
    const MinizipLibrary& minizip_;
    unzFile zip_;
};

// The staging folder, removed with whatever is left in it. Entries go into its folder
// "entries", and the target's old copy moves to "previous" beside it, out of the entries'
// reach: no entry name can fill the place the old copy needs.
class StagingFolder {
public:
    explicit StagingFolder(const std::string& target) {
        std::string pattern = target + "/.expanding-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        path_ = pattern;
        if (mkdir(entries().c_str(), 0755) != 0) path_.clear();
    }
    ~StagingFolder() {
        if (!path_.empty()) platform::removeItem(path_);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    bool made() const { return !path_.empty(); }
    std::string entries() const { return path_ + "/entries"; }
    std::string previous() const { return path_ + "/previous"; }

private:
    std::string path_;
};

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// No bundle needs deeper or longer names; deeper ones would only make the folder tree
// (and the work of making it) grow with the archive's whim.
constexpr std::size_t kMaxNameBytes = 1024;
constexpr std::size_t kMaxDepth = 32;
// Folders cost no bytes against the size cap, yet each takes a block of the disk and the
// work of making it: without a count of their own, a small archive of deep, distinct
// branches fills the disk with them. No bundle needs more.
constexpr std::size_t kMaxFolders = 4096;

// Why an entry name cannot be expanded, or null when it can; `components` gets its path.
const char* refusalOfName(std::string_view name, std::vector<std::string>& components) {
    components.clear();
    if (name.empty()) return "an empty name";
    if (name.size() > kMaxNameBytes) return "a name longer than the cap";
    if (name.front() == '/') return "an absolute path";
    if (name.find('\\') != std::string_view::npos) return "a backslash";
    if (name.size() >= 2 && name[1] == ':') return "a drive";
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view component = name.substr(start, end - start);
        if (component == "..") return "a parent folder";
        if (endsWith(component, ".sql") || endsWith(component, ".sql-journal") || endsWith(component, ".sql-wal") ||
            endsWith(component, ".sql-shm"))
            return "a database name";
        if (!component.empty() && component != ".") components.emplace_back(component);
        if (components.size() > kMaxDepth) return "a path deeper than the cap";
        start = end + 1;
    }
    return nullptr;
}

bool isLink(const unz_file_info64& info) {
    const unsigned madeBy = unsigned(info.version >> 8);
    if (madeBy != 3 && madeBy != 19) return false;  // Unix or OS X: the mode sits in the high half
    return ((info.external_fa >> 16) & S_IFMT) == S_IFLNK;
}

struct Caps {
    std::uint64_t maxBytes;
    std::uint64_t maxEntries;
};

std::uint64_t settingValue(const platform::Setting& setting) {
    long long value = platform::stringLongLongValue(platform::Settings::value(setting));
    return std::uint64_t(value > 0 ? value : 0);
}

Caps caps() { return {settingValue(kMedialetsZipMaxBytesSetting), settingValue(kMedialetsZipMaxEntriesSetting)}; }

// Makes the folders of `components[0..count)` under `root`; none of them can be a link,
// since the staging folder is new and no link entry is ever written. Folders already made
// for earlier entries (`made`, by path) are not made again, so an archive's folder work
// grows with its folders, not with its entries times their depth; and no more than
// kMaxFolders are made. Why not, or null when they are made.
const char* makeFolders(const std::string& root, const std::vector<std::string>& components, std::size_t count,
                        std::unordered_set<std::string>& made, std::string& path) {
    path = root;
    for (std::size_t i = 0; i < count; ++i) (path += '/') += components[i];
    if (count == 0 || made.contains(path)) return nullptr;
    std::string prefix = root;
    for (std::size_t i = 0; i < count; ++i) {
        (prefix += '/') += components[i];
        if (made.contains(prefix)) continue;
        if (made.size() >= kMaxFolders) return "more folders than the cap";
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return "a folder that cannot be made";
        struct stat info {};
        if (lstat(prefix.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return "a folder that cannot be made";
        made.insert(prefix);
    }
    return nullptr;
}

// Inflates the current entry into `path`, adding what it wrote to `total`.
bool inflateInto(const MinizipLibrary& minizip, unzFile zip, const std::string& path, std::uint64_t& total, std::uint64_t maxBytes,
                 const char*& why) {
    if (minizip.unzOpenCurrentFile(zip) != UNZ_OK) {
        why = "an unreadable entry";
        return false;
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        minizip.unzCloseCurrentFile(zip);
        why = "an entry that cannot be written";
        return false;
    }
    std::vector<char> buffer(64 * 1024);
    bool ok = true;
    for (;;) {
        int n = minizip.unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()));
        if (n == 0) break;
        if (n < 0) {
            why = "a corrupt entry";
            ok = false;
            break;
        }
        total += std::uint64_t(n);
        if (total > maxBytes) {
            why = "more than the size cap";
            ok = false;
            break;
        }
        for (int written = 0; written < n;) {
            ssize_t w = write(fd, buffer.data() + written, std::size_t(n - written));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                why = "an entry that cannot be written";
                ok = false;
                break;
            }
            written += int(w);
        }
        if (!ok) break;
    }
    if (close(fd) != 0 && ok) {
        why = "an entry that cannot be written";
        ok = false;
    }
    // A CRC mismatch is reported here.
    if (minizip.unzCloseCurrentFile(zip) != UNZ_OK && ok) {
        why = "a corrupt entry";
        ok = false;
    }
    return ok;
}

// Every entry into `staging`; false (with why) at the first one that cannot be.
bool expandAll(const MinizipLibrary& minizip, unzFile zip, const std::string& staging, const char*& why) {
    const Caps limits = caps();
    std::uint64_t entries = 0, total = 0;
    std::vector<std::string> components;
    std::unordered_set<std::string> madeFolders;
    std::vector<char> name(65536);
    for (int status = minizip.unzGoToFirstFile(zip); status != UNZ_END_OF_LIST_OF_FILE;
         status = minizip.unzGoToNextFile(zip)) {
        if (status != UNZ_OK) {
            why = "a corrupt directory";
            return false;
        }
        if (++entries > limits.maxEntries) {
            why = "more entries than the cap";
            return false;
        }
        unz_file_info64 info{};
        if (minizip.unzGetCurrentFileInfo64(zip, &info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0) != UNZ_OK) {
            why = "a corrupt directory";
            return false;
        }
        std::string_view entryName(name.data(), std::min<std::size_t>(info.size_filename, name.size() - 1));
        if (entryName.find('\0') != std::string_view::npos) {
            why = "a name with a NUL";
            return false;
        }
        if ((why = refusalOfName(entryName, components))) return false;
        if (isLink(info)) {
            why = "a link";
            return false;
        }
        if (components.empty()) continue;
        const bool folder = entryName.back() == '/';
        std::string path;
        if ((why = makeFolders(staging, components, folder ? components.size() : components.size() - 1, madeFolders,
                               path)))
            return false;
        if (folder) continue;
        (path += '/') += components.back();
        if (!inflateInto(minizip, zip, path, total, limits.maxBytes, why)) return false;
    }
    return true;
}

}  // namespace

std::uint64_t MedialetsZip::maxBytes() { return settingValue(kMedialetsZipMaxBytesSetting); }

int MedialetsZip::unzip(const std::string& archivePath, const std::string& targetFolder,
                        const std::string& expectedFolder) {
    bool isFolder = false;
    if (!platform::fileExists(targetFolder, &isFolder) || !isFolder || access(targetFolder.c_str(), W_OK) != 0)
        return FolderUnreachable;
    auto refused = [&](const char* why) {
        Log::logInternal("refused archive %@: %@", archivePath, why);
        return ArchiveUnusable;
    };
    const MinizipLibrary* minizip = minizipLibrary();
    if (!minizip) return refused("the ZIP library cannot be opened");
    auto archive = std::make_unique<OpenArchive>(*minizip, archivePath);
    if (!archive->get()) archive = std::make_unique<OpenArchive>(*minizip, archivePath + ".zip");
    if (!archive->get())
        return refused(platform::fileExists(archivePath) || platform::fileExists(archivePath + ".zip")
                           ? "not a ZIP archive (cut, empty or damaged)"
                           : "no such file");

    StagingFolder staging(targetFolder);
    if (!staging.made()) return FolderUnreachable;
    const char* why = nullptr;
    if (!expandAll(*minizip, archive->get(), staging.entries(), why)) return refused(why);

    // Only a folder this archive brought counts: without it the caller would take the old
    // copy for the new one.
    std::vector<std::string> components;
    if (refusalOfName(expectedFolder, components) || components.size() != 1) return refused("no expected folder in it");
    const std::string expanded = staging.entries() + "/" + components.front();
    bool expandedIsFolder = false;
    if (!platform::fileExists(expanded, &expandedIsFolder) || !expandedIsFolder)
        return refused("no expected folder in it");
    const std::string destination = targetFolder + "/" + components.front();
    // The old copy moves into the staging folder and goes with it.
    if (platform::fileExists(destination) && rename(destination.c_str(), staging.previous().c_str()) != 0)
        return FolderUnreachable;
    if (rename(expanded.c_str(), destination.c_str()) != 0) {
        rename(staging.previous().c_str(), destination.c_str());  // the old copy stays rather than nothing
        return FolderUnreachable;
    }
    return Expanded;
}
