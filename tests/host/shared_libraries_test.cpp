// The libraries that parse or process bytes from outside (pictures, documents, archives,
// TLS) reach the program as the system's shared libraries, named by it or opened at first
// use, so the system's security updates reach them without a rebuild. The loader's own list
// of what a launch loads (LD_TRACE_LOADED_OBJECTS: it lists and exits before main) shows it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string librariesLoadedAtLaunch() {
    std::string listed;
    if (std::FILE* pipe = ::popen("LD_TRACE_LOADED_OBJECTS=1 '" VARNEX_HOST_PROGRAM "'", "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) listed.append(buffer, n);
        ::pclose(pipe);
    }
    return listed;
}

TEST(HostSharedLibraries, ParsersOfOutsideInputAreTheSystemsSharedLibraries) {
    const std::string listed = librariesLoadedAtLaunch();
    ASSERT_NE(listed.find("libc.so"), std::string::npos) << listed;
    // Named by the program: images from the network and their compositing, documents, text.
    for (const char* library : {"libpng16.so", "libjpeg.so", "libgif.so", "libpixman-1.so", "libxml2.so", "libicuuc.so",
                                "libz.so", "libcrypto.so", "libplist-2.0.so", "liburiparser.so"})
        EXPECT_NE(listed.find(library), std::string::npos) << library << " is not loaded as a shared library:\n" << listed;
    // Opened at first use: ad bundles, TLS, sound files.
    for (const char* library : {"libminizip.so", "libssl.so", "libsndfile.so"})
        EXPECT_EQ(listed.find(library), std::string::npos) << library << " is loaded at every launch:\n" << listed;
}

}  // namespace
