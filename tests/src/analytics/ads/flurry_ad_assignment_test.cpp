/*
 * Tests the ad assignment table and the store referral. FlurryAdAssignmentTest gives each test a
 * fresh table from createInstance, and checks three rules: an ad is given at most once per parent
 * name, a missing parent name never blocks, and a hook's first banner on a parent is held until it
 * is unassigned. FlurryAdReferralTest sends openReferralURL through a loopback HTTP server and
 * pumps the main run loop until the probe hears the connection end. It then reads which addresses
 * the application was asked to open.
 */
#include <gmock/gmock.h>

#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/reader_tap.h"
#include "platform/ui/view.h"
#include "src/analytics/ads/flurry_ad.h"
#include "src/analytics/ads/flurry_ad_app_store_connection_delegate.h"
#include "src/analytics/ads/flurry_ad_assignment.h"
#include "tests/src/analytics/ads/ad_side_test.h"
#include "tests/support/net/loopback_http_server.h"

namespace {

using testsupport::HTTPServerResponse;

class FlurryAdAssignmentTest : public AdSideTest {
protected:
    // Every call makes a new FlurryAd object. The steps below show the table matches ads by adId,
    // because a second ad(1) object is refused on a parent that an earlier one holds.
    static std::shared_ptr<const FlurryAd> ad(std::int64_t id) {
        auto made = std::make_shared<FlurryAd>();
        made->adId = id;
        return made;
    }
    std::shared_ptr<FlurryAdAssignment> assignment = FlurryAdAssignment::createInstance();
};

TEST_F(FlurryAdAssignmentTest, AnAdIsOnShowOncePerParent) {
    // Each step: an operation, then whether ad 1 may go on parent "A" and on parent "B".
    enum Op { Assign1A, Assign1B, Assign2A, Remove1A, RemoveAllA, Remove1Nil };
    // Trace of the steps: Assign1A blocks A only, and Assign1B then blocks B as well. Remove1A
    // frees A alone. Remove1Nil changes nothing. RemoveAllA frees A again.
    struct Step {
        Op op;
        bool givenOnA, givenOnB;
    } steps[] = {
        {Assign1A, false, true},  {Assign1B, false, false}, {Assign2A, false, false}, {Remove1A, true, false},
        {Assign1A, false, false}, {Remove1Nil, false, false}, {RemoveAllA, true, false},
    };
    int n = 0;
    for (const auto& step : steps) {
        switch (step.op) {
        case Assign1A: EXPECT_TRUE(assignment->assignAdParentName(ad(1), "A")); break;
        case Assign1B: EXPECT_TRUE(assignment->assignAdParentName(ad(1), "B")); break;
        case Assign2A: EXPECT_TRUE(assignment->assignAdParentName(ad(2), "A")); break;
        case Remove1A: assignment->removeAdParentName(ad(1), "A"); break;
        case RemoveAllA: assignment->removeAdsOnParentName("A"); break;
        case Remove1Nil: assignment->removeAdParentName(ad(1), std::nullopt); break;
        }
        // Probe by assigning and releasing again, so the probe leaves the state as it was.
        for (const char* parent : {"A", "B"}) {
            // The probe both tests and takes the slot. A refusal converts to false.
            bool given = bool(assignment->assignAdParentName(ad(1), parent));
            EXPECT_EQ(given, *parent == 'A' ? step.givenOnA : step.givenOnB) << "step " << n << " on " << parent;
            // The probe releases only what it took, so the next step starts from the state the
            // operation left.
            if (given) assignment->removeAdParentName(ad(1), parent);
        }
        ++n;
    }
    // Ad 2, put on A at Assign2A, was also freed by RemoveAllA.
    EXPECT_TRUE(assignment->assignAdParentName(ad(2), "A")) << "every ad of A was freed";
}

// With no parent name nothing is recorded, so repeated assignments of the same ad all succeed.
TEST_F(FlurryAdAssignmentTest, WithoutAParentNameAnAdIsAlwaysGiven) {
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(assignment->assignAdParentName(ad(1), std::nullopt));
}

TEST_F(FlurryAdAssignmentTest, TheFirstBannerOfAHookOnAParentStaysUntilUnassigned) {
    auto first = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 48));
    auto second = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 48));
    // The second banner on the same hook and parent is ignored. A banner with no parent, or a
    // lookup with no hook, finds nothing.
    assignment->assignBannerHookParentName(first, "home", "A");
    assignment->assignBannerHookParentName(second, "home", "A");
    assignment->assignBannerHookParentName(second, "home", std::nullopt);
    EXPECT_EQ(assignment->assignedBannerParentName("home", "A"), first);
    EXPECT_FALSE(assignment->assignedBannerParentName("home", "B"));
    EXPECT_FALSE(assignment->assignedBannerParentName(std::nullopt, "A"));
    // The weak pointer shows ownership: after the test drops its reference the table still keeps
    // the view, and only unassign releases it.
    std::weak_ptr<platform::View> watch = first;
    first.reset();
    EXPECT_FALSE(watch.expired()) << "the table owns its banners";
    assignment->unassignBannerParentName("home", "A");
    EXPECT_TRUE(watch.expired());
    // Once unassigned, the slot accepts a new banner.
    assignment->assignBannerHookParentName(second, "home", "A");
    EXPECT_EQ(assignment->assignedBannerParentName("home", "A"), second);
}

// ---- Store referral

class ReferralProbe : public FlurryAdAppStoreConnectionDelegate {
public:
    // The base handling runs before ended is set, so whatever it opens is recorded before the wait
    // stops.
    void connectionDidFinishLoading(platform::URLConnection& connection) override {
        FlurryAdAppStoreConnectionDelegate::connectionDidFinishLoading(connection);
        ended = true;
    }
    // A failed connection also ends the wait, so refused addresses do not hang the test.
    void connectionDidFailWithError(platform::URLConnection&, const platform::Error&) override { ended = true; }
    bool ended = false;
};

class FlurryAdReferralTest : public AdSideTest {
protected:
    // Follows `path` on the server to its end; the addresses the application was asked to open.
    std::vector<std::string> follow(const std::string& url) {
        // A new probe per call starts with ended false.
        auto probe = std::make_shared<ReferralProbe>();
        {
            platform::ReaderTap tap;  // the reader's tap on the canvas's store link
            probe->openReferralURL(*platform::URL::URLWithString(url));
        }
        // If the connection never ends, the expectation fails but the opened list is still
        // returned.
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return probe->ended; }, 20));
        // The opened list accumulates over the whole test, as the second follow below shows.
        return platform::Application::sharedApplication()->openedURLs();
    }

    testsupport::LoopbackHTTPServer server;
};

// Trace: /a redirects to /b, /b redirects to /c, and /c answers 200, so the last redirecting
// address, /b, is opened. /one redirects to /c, so /one is added after /b. The requests are a, b,
// c, one and c, five in all.
TEST_F(FlurryAdReferralTest, TheLastAddressThatRedirectedIsOpened) {
    server.route("/a", HTTPServerResponse::redirect(302, server.url("/b")));
    server.route("/b", HTTPServerResponse::redirect(302, server.url("/c")));
    server.route("/c", HTTPServerResponse::text(200, "store page"));
    server.route("/one", HTTPServerResponse::redirect(302, server.url("/c")));
    EXPECT_THAT(follow(server.url("/a")), testing::ElementsAre(server.url("/b")));
    EXPECT_THAT(follow(server.url("/one")), testing::ElementsAre(server.url("/b"), server.url("/one")));
    EXPECT_EQ(server.requestCount(), 5u);
}

// A direct 200, a refused connection, and a redirect that ends in a refused connection all open
// nothing.
TEST_F(FlurryAdReferralTest, NoRedirectOrNoConnectionOpensNothing) {
    server.route("/c", HTTPServerResponse::text(200, "store page"));
    server.route("/gone", HTTPServerResponse::redirect(302, "http://127.0.0.1:9/refused"));
    EXPECT_TRUE(follow(server.url("/c")).empty());
    EXPECT_TRUE(follow("http://127.0.0.1:9/refused").empty());
    EXPECT_TRUE(follow(server.url("/gone")).empty()) << "a redirect into a failure opens nothing either";
}

}  // namespace
