// Ad bundles are expanded by the system's shared minizip, opened at first use, never by a
// copy linked into the program, so the system's security updates reach the code that reads
// archives chosen by ad servers.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "src/ads/medialets/ads/minizip_library.h"

namespace {

TEST(MinizipLibrary, TheArchiveReaderIsTheSystemsSharedLibrary) {
    const MinizipLibrary* minizip = minizipLibrary();
    ASSERT_TRUE(minizip);
    Dl_info info{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(minizip->unzOpen64), &info), 0);
    ASSERT_TRUE(info.dli_fname);
    EXPECT_NE(std::string(info.dli_fname).find("libminizip.so.1"), std::string::npos) << info.dli_fname;
}

}  // namespace
