// The bytes of an ad bundle (a ZIP archive of the entries) for a test's peer to serve,
// written through a scratch file in the temporary folder, which is removed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/sandbox.h"
#include "tests/support/zip_builder.h"

inline std::string zipOf(const std::vector<testsupport::ZipEntry>& entries) {
    std::string bytes = testsupport::zipBytes(entries, platform::Sandbox::temporaryDirectory() + "/fixture.zip");
    // Even an archive without entries has its closing record.
    EXPECT_FALSE(bytes.empty()) << "the archive could not be written";
    return bytes;
}
