// Ad bundles from random bytes: each input is written as an archive and expanded into a
// fresh folder inside a fresh root. Whatever the bytes, nothing may land beside the target
// folder, and nothing inside it may be a link. Seed the corpus with a few real bundles
// (hostile ones too) so the mutations start from archives.
#include <unistd.h>

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/log.h"
#include "platform/foundation/sandbox.h"
#include "src/ads/medialets/ads/medialets_zip.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The library logs through its settings, which live in the device's home.
    platform::setLogToStderr(false);
    char home[] = "/tmp/varnex-medialets-zip-fuzz-home-XXXXXX";
    if (!::mkdtemp(home)) std::abort();
    if (!platform::Sandbox::configure({home, home, ""})) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string root = [] {
        std::string pattern = fs::temp_directory_path().string() + "/medialets-zip-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    const std::string target = root + "/target";
    fs::remove_all(target);
    fs::create_directory(target);
    const std::string archive = root + "/bundle.zip";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out) std::abort();
    }

    MedialetsZip::unzip(archive, target, "ad");

    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (name != "target" && name != "bundle.zip") std::abort();
    }
    for (const auto& entry : fs::recursive_directory_iterator(target))
        if (entry.is_symlink()) std::abort();
    return 0;
}
