// The analytics session of the example bundle through the `varnex` program: each run
// starts a session and stores it at exit; the next run's start-up upload posts it to the
// example server, which answers with success.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "platform/foundation/keyed_archiver.h"
#include "src/analytics/flurry_key_hash.h"
#include "src/analytics/flurry_session.h"
#include "src/app/launch/launch_services.h"
#include "tests/host/host_run.h"

namespace {

// The start times of the sessions in a stored-sessions file.
std::vector<double> storedStarts(const std::string& path) {
    std::vector<double> starts;
    auto bytes = platform::readFile(path);
    auto coder = bytes ? platform::KeyedUnarchiver::unarchiverForReadingWithData(*bytes) : nullptr;
    auto sessions = coder ? coder->decodeArrayOfObjectsOfClassForKey<FlurrySession>(platform::KeyedArchiver::kRootKey) : std::nullopt;
    if (sessions)
        for (const auto& session : *sessions) starts.push_back(session->startTime() ? session->startTime()->seconds : 0);
    return starts;
}

TEST(HostAnalytics, TheNextRunUploadsTheSessionOfTheRunBefore) {
    ScratchFolder scratch;
    const std::string home = scratch.file("home");
    const int n = flurryKeyHash(kAnalyticsApplicationKeySetting.defaultValue);
    const std::string sent = platform::format("%@/Library/.flurrySent%d.archive", home, n);
    const std::string stored = platform::format("%@/Library/.flurryStored%d.archive", home, n);

    HostRun first = runHost({"--bundle", VARNEX_EXAMPLE_BUNDLE_DIR, "--home", home});
    ASSERT_EQ(first.status, 0) << first.err;
    auto afterFirst = storedStarts(stored);
    ASSERT_EQ(afterFirst.size(), 1u) << "the ended session is stored";

    HostRun second = runHost({"--bundle", VARNEX_EXAMPLE_BUNDLE_DIR, "--home", home});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(platform::fileExists(sent));
    auto afterSecond = storedStarts(stored);
    ASSERT_EQ(afterSecond.size(), 1u) << "only the second run's session is stored now";
    EXPECT_GT(afterSecond[0], afterFirst[0]);
}

}  // namespace
