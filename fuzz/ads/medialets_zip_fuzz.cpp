// Ad bundles from random bytes: each input is written as an archive and expanded into a
// fresh folder inside a fresh root that already holds an old copy of the ad. Whatever the
// bytes, nothing may land beside the target folder, nothing inside it may be a link or lie
// deeper than the expansion's depth cap (the bound on the folders one entry makes), and
// the answer is Expanded exactly when a new copy of the ad's folder replaced the old one.
// Seed the corpus with a few real bundles (hostile ones too: deep and long names) so the
// mutations start from archives.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/support/temporary_home.h"
#include "platform/foundation/log.h"
#include "platform/foundation/sandbox.h"
#include "src/ads/medialets/ads/medialets_zip.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The library logs through its settings, which live in the device's home.
    platform::setLogToStderr(false);
    fuzz_support::setUpTemporaryHome("/tmp/varnex-medialets-zip-fuzz-home-XXXXXX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string root = [] {
        auto folder = platform::Sandbox::createTemporaryDirectory("medialets-zip-fuzz");  // removed with the home
        if (!folder) std::abort();
        return *folder;
    }();
    const std::string target = root + "/target";
    fs::remove_all(target);
    fs::create_directories(target + "/ad");
    std::ofstream(target + "/ad/old-copy") << "the version before";
    struct stat before {};
    if (::lstat((target + "/ad").c_str(), &before) != 0) std::abort();
    const std::string archive = root + "/bundle.zip";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out) std::abort();
    }

    const int status = MedialetsZip::unzip(archive, target, "ad");

    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (name != "target" && name != "bundle.zip") std::abort();
    }
    for (auto entry = fs::recursive_directory_iterator(target); entry != fs::recursive_directory_iterator(); ++entry) {
        if (entry->is_symlink()) std::abort();
        if (entry.depth() >= 32) std::abort();  // an entry's path holds 32 names at most
    }
    for (const auto& entry : fs::directory_iterator(target))
        if (entry.path().filename() != "ad") std::abort();  // only the expected folder lands
    // The old copy's folder is known by its inode: a new folder made while it existed has another.
    struct stat after {};
    const bool adIsFolder = ::lstat((target + "/ad").c_str(), &after) == 0 && S_ISDIR(after.st_mode);
    if (!adIsFolder) std::abort();
    const bool replaced = after.st_ino != before.st_ino;
    if ((status == MedialetsZip::Expanded) != replaced) std::abort();
    return 0;
}
