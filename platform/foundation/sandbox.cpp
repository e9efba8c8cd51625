/*
 * Keeps the process's one set of sandbox folders behind a mutex: configure() writes it and the
 * path accessors read it. configure() trims the paths, creates the home's subfolders and the
 * private tmp and device folders, and publishes the new paths only after all of these exist. Every
 * accessor except paths() goes through configured(), which raises an assertion failure while no
 * home is set. Temporary files and folders are created inside tmp with mkostemps and mkdtemp, and
 * a failure is reported through Error with its errno.
 */
#include "platform/foundation/sandbox.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/foundation/exception.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"

namespace platform {

namespace {

std::mutex& sandboxMutex() {
    static std::mutex m;
    return m;
}

Sandbox::Paths& current() {
    static Sandbox::Paths* p = new Sandbox::Paths;  // survives static destruction for late savers
    return *p;
}

// Drops trailing slashes but keeps a lone "/", so "/a/b//" becomes "/a/b" and "/" stays "/". An
// empty path stays empty.
std::string trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Returns a copy taken under the lock. An empty home means configure() has not succeeded since
// start or since reset().
Sandbox::Paths configured() {
    std::lock_guard lock(sandboxMutex());
    if (current().home.empty()) assertFailure("Sandbox used before Sandbox::configure()");
    return current();
}

// A private folder: made when missing, and its mode enforced when it exists.
bool makePrivateFolder(const std::string& path, Error* error) {
    // chmod runs even when the folder already existed, so an older folder with a wider mode is
    // narrowed to exactly 0700.
    if (!createDirectory(path, error, 0700)) return false;
    if (::chmod(path.c_str(), 0700) != 0) {
        Error::set(error, Error::withDescription(kPOSIXErrorDomain, errno,
                                                 format("Cannot protect \"%@\": %s", path, std::strerror(errno))));
        return false;
    }
    return true;
}

// Homes of earlier versions kept their device beside them ("<home>.device"): a real folder
// there (not a link) moves in once, so the sign-ins it holds stay with the home. One that
// cannot be moved (another file system) stays where it is, and the device starts anew.
void moveSiblingDeviceIn(const std::string& home, const std::string& device) {
    std::string sibling = home + ".device";
    struct stat old {}, now {};
    // lstat does not follow links, so only a real folder named "<home>.device" moves in. A symlink
    // or plain file there is left alone.
    if (::lstat(sibling.c_str(), &old) != 0 || !S_ISDIR(old.st_mode)) return;
    // A device folder that already exists wins, and the sibling is not merged into it.
    if (::lstat(device.c_str(), &now) == 0) return;
    (void)::rename(sibling.c_str(), device.c_str());
}

}  // namespace

bool Sandbox::configure(const Paths& given, Error* error) {
    // Trimming makes "/x/home/" and "/x/home" configure the same home, so the sibling looked for
    // is "/x/home.device" and not "/x/home/.device".
    Paths paths{trimmed(given.bundle), trimmed(given.home), trimmed(given.device)};
    if (paths.home.empty()) {
        Error::set(error, Error::withDescription(kPOSIXErrorDomain, EINVAL, "The home folder is not set"));
        return false;
    }
    if (!createDirectory(paths.home, error, 0700)) return false;
    // Only the default device folder takes part in the sibling move. A device path that is given
    // is used as it stands.
    if (paths.device.empty()) {
        paths.device = joinPath(paths.home, kDeviceFolderName);
        moveSiblingDeviceIn(paths.home, paths.device);
    }
    for (const char* sub : {"Documents", "Library", "Library/Caches", "Library/Preferences"})
        if (!createDirectory(joinPath(paths.home, sub), error, 0700)) return false;
    // tmp and the device folder have their mode reset to 0700 when they already exist, while the
    // other subfolders are only created.
    if (!makePrivateFolder(joinPath(paths.home, "tmp"), error)) return false;
    if (!makePrivateFolder(paths.device, error)) return false;
    // The lock is taken only after every folder exists, so an early failure returns with the
    // previous paths still in place.
    std::lock_guard lock(sandboxMutex());
    current() = paths;
    Error::clear(error);
    return true;
}

bool Sandbox::isConfigured() {
    std::lock_guard lock(sandboxMutex());
    return !current().home.empty();
}

Sandbox::Paths Sandbox::paths() {
    std::lock_guard lock(sandboxMutex());
    return current();
}

void Sandbox::reset() {
    std::lock_guard lock(sandboxMutex());
    // After this, isConfigured() is false and the path accessors assert until configure() succeeds
    // again.
    current() = Paths{};
}

// Each accessor takes its own snapshot, so a configure() on another thread between two calls can
// give paths from different configurations.
std::string Sandbox::bundlePath() { return configured().bundle; }
std::string Sandbox::homeDirectory() { return configured().home; }
std::string Sandbox::documentsDirectory() { return joinPath(configured().home, "Documents"); }
std::string Sandbox::libraryDirectory() { return joinPath(configured().home, "Library"); }
std::string Sandbox::cachesDirectory() { return joinPath(configured().home, "Library/Caches"); }
std::string Sandbox::preferencesDirectory() { return joinPath(configured().home, "Library/Preferences"); }
std::string Sandbox::temporaryDirectory() { return joinPath(configured().home, "tmp"); }
std::string Sandbox::deviceDirectory() { return configured().device; }

std::optional<std::string> Sandbox::createTemporaryFile(std::string_view prefix, std::string_view suffix, Error* error) {
    // mkostemps replaces the six X's and keeps suffix.size() trailing characters. For example,
    // prefix "up" and suffix ".jpg" give "tmp/upXXXXXX.jpg" with the X's made random.
    std::string path = joinPath(temporaryDirectory(), std::string(prefix) + "XXXXXX" + std::string(suffix));
    // mkostemps creates the file with O_EXCL and mode 0600.
    int fd = ::mkostemps(path.data(), int(suffix.size()), O_CLOEXEC);
    if (fd < 0) {
        Error::set(error, Error::withDescription(kPOSIXErrorDomain, errno,
                                                 format("Cannot create a temporary file in \"%@\": %s",
                                                        temporaryDirectory(), std::strerror(errno))));
        return std::nullopt;
    }
    ::close(fd);
    Error::clear(error);
    return path;
}

std::optional<std::string> Sandbox::createTemporaryDirectory(std::string_view prefix, Error* error) {
    std::string path = joinPath(temporaryDirectory(), std::string(prefix) + "XXXXXX");
    // mkdtemp rewrites the X's inside path in place and creates the folder with mode 0700.
    if (!::mkdtemp(path.data())) {
        Error::set(error, Error::withDescription(kPOSIXErrorDomain, errno,
                                                 format("Cannot create a temporary folder in \"%@\": %s",
                                                        temporaryDirectory(), std::strerror(errno))));
        return std::nullopt;
    }
    Error::clear(error);
    return path;
}

}  // namespace platform
