// MedialetsZip::zip: an archive from a command line (medialets_zip.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

#include "platform/foundation/strings.h"
#include "src/ads/medialets/ads/medialets_zip.h"
#include "src/ads/medialets/ads/minizip_library.h"

namespace {

// With no option words, the archive is deflated at zlib's default level, names keep their folders,
// and the archive is created anew.
struct ZipOptions {
    int level = Z_DEFAULT_COMPRESSION;
    bool junkPaths = false;
    bool append = false;
};

// The name an added file is stored under.
std::string storedName(const std::string& file, bool junkPaths) {
    std::string name = file;
    // With -j, "/tmp/a/b.txt" is stored as "b.txt"; without it, the leading slash is stripped and
    // it is stored as "tmp/a/b.txt". A name made only of slashes gives "", which addFile refuses.
    if (junkPaths) {
        std::size_t slash = name.rfind('/');
        if (slash != std::string::npos) name.erase(0, slash + 1);
    }
    std::size_t start = name.find_first_not_of('/');
    return start == std::string::npos ? std::string() : name.substr(start);
}

zip_fileinfo infoFor(const struct stat& file) {
    zip_fileinfo info{};
    std::tm local{};
    time_t modified = file.st_mtime;
    // If localtime_r fails, the entry keeps an all-zero date.
    if (localtime_r(&modified, &local)) {
        info.tmz_date.tm_sec = uInt(local.tm_sec);
        info.tmz_date.tm_min = uInt(local.tm_min);
        info.tmz_date.tm_hour = uInt(local.tm_hour);
        info.tmz_date.tm_mday = uInt(local.tm_mday);
        info.tmz_date.tm_mon = uInt(local.tm_mon);
        // tm_year counts from 1900, and the stored date takes the full year.
        info.tmz_date.tm_year = uInt(local.tm_year + 1900);
    }
    return info;
}

// Adds one file's bytes under its stored name.
int addFile(const MinizipLibrary& minizip, zipFile archive, const std::string& file, const ZipOptions& options) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ZIP_ERRNO;
    struct stat status {};
    std::string name = storedName(file, options.junkPaths);
    // The stat comes from the open descriptor, so it describes the file that is read. Anything but
    // a regular file fails with ZIP_ERRNO, which ends the whole run.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || name.empty()) {
        close(fd);
        return ZIP_ERRNO;
    }
    zip_fileinfo info = infoFor(status);
    // Level 0 stores the bytes without deflating them.
    const int method = options.level == 0 ? 0 : Z_DEFLATED;
    int err = minizip.zipOpenNewFileInZip64(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                            options.level, status.st_size >= 0xffffffffLL ? 1 : 0);
    std::vector<char> buffer(64 * 1024);
    while (err == ZIP_OK) {
        ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = ZIP_ERRNO;
        if (n <= 0) break;
        err = minizip.zipWriteInFileInZip(archive, buffer.data(), unsigned(n));
    }
    close(fd);
    // The entry is closed even after a read or write error, so the archive can still be closed.
    // The first error wins over the close status.
    int closed = minizip.zipCloseFileInZip(archive);
    return err != ZIP_OK ? err : closed;
}

}  // namespace

int MedialetsZip::zip(const std::string& commandLine) {
    std::vector<std::string> words;
    // Empty words from repeated blanks are dropped, so "a.zip  b" gives two words.
    for (std::string& word : platform::split(commandLine, " "))
        if (!word.empty()) words.push_back(std::move(word));
    if (words.empty()) return ZIP_PARAMERROR;

    ZipOptions options;
    std::vector<std::string> files;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Options may come anywhere after the archive, and an unknown word such as "-x" is taken
        // as a file to add.
        if (word.size() == 2 && word[0] == '-' && word[1] >= '0' && word[1] <= '9') options.level = word[1] - '0';
        else if (word == "-j") options.junkPaths = true;
        else if (word == "-a") options.append = true;
        else files.push_back(word);
    }

    const std::string& archivePath = words.front();
    // -a adds to the archive only when it already exists; otherwise the archive is created.
    const bool adding = options.append && access(archivePath.c_str(), F_OK) == 0;
    const MinizipLibrary* minizip = minizipLibrary();
    if (!minizip) return ZIP_ERRNO;
    zipFile archive = minizip->zipOpen64(archivePath.c_str(), adding ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE);
    if (!archive) return ZIP_ERRNO;
    int err = ZIP_OK;
    for (const std::string& file : files)
        if ((err = addFile(*minizip, archive, file, options)) != ZIP_OK) break;
    int closed = minizip->zipClose(archive, nullptr);
    return err != ZIP_OK ? err : closed;
}
