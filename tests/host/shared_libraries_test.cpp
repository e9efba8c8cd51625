// The libraries that parse or process bytes from outside (pictures, documents, archives,
// TLS) reach the program as the system's shared libraries, named by it or opened at first
// use, so the system's security updates reach them without a rebuild. The loader's own list
// of what a launch loads (LD_TRACE_LOADED_OBJECTS: it lists and exits before main) shows
// the ones the program names and that those opened at first use are not among them; where
// the functions of the latter come from shows that they are the system's, not a copy.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/device/sndfile_library.h"
#include "platform/net/detail/ssl_library.h"
#include "src/ads/medialets/ads/minizip_library.h"
#include "tests/support/command_output.h"

namespace {

std::string librariesLoadedAtLaunch() {
    return commandOutput("LD_TRACE_LOADED_OBJECTS=1 '" VARNEX_HOST_PROGRAM "'").printed;
}

TEST(HostSharedLibraries, ParsersOfOutsideInputAreTheSystemsSharedLibraries) {
    const std::string listed = librariesLoadedAtLaunch();
    ASSERT_NE(listed.find("libc.so"), std::string::npos) << listed;
    // Named by the program: images from the network and their compositing, documents, text.
    for (const char* library : {"libpng16.so", "libjpeg.so", "libgif.so", "libpixman-1.so", "libxml2.so", "libicuuc.so",
                                "libz.so", "libcrypto.so", "libplist-2.0.so", "liburiparser.so"})
        EXPECT_NE(listed.find(library), std::string::npos) << library << " is not loaded as a shared library:\n" << listed;
    // Opened at first use (below): a launch does not map them.
    for (const char* library : {"libminizip.so", "libssl.so", "libsndfile.so"})
        EXPECT_EQ(listed.find(library), std::string::npos) << library << " is loaded at every launch:\n" << listed;
}

// A library opened at first use runs the system's copy: a static copy linked into the
// program would be mapped by no launch either, and no security update would reach it.
TEST(HostSharedLibraries, LibrariesOpenedAtFirstUseAreTheSystemsOwn) {
    const struct {
        const char* soname;
        void* (*aFunction)();
    } cases[] = {
        {"libminizip.so.1", [] { return minizipLibrary() ? reinterpret_cast<void*>(minizipLibrary()->unzOpen64) : nullptr; }},
        {"libssl.so.3", [] {
             auto* ssl = platform::net_detail::sslLibrary();
             return ssl ? reinterpret_cast<void*>(ssl->SSL_new) : nullptr;
         }},
        {"libsndfile.so.1", [] {
             auto* sndfile = platform::sndfileLibrary();
             return sndfile ? reinterpret_cast<void*>(sndfile->open) : nullptr;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.soname);
        void* function = c.aFunction();
        ASSERT_TRUE(function);
        Dl_info info{};
        ASSERT_NE(::dladdr(function, &info), 0);
        ASSERT_TRUE(info.dli_fname);
        EXPECT_NE(std::string(info.dli_fname).find(c.soname), std::string::npos) << info.dli_fname;
    }
}

}  // namespace
