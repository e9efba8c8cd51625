// The opener: reading a click dictionary, and the tracking requests `open` fires.
#include "src/ads/admob/admob_opener.h"

#include "platform/device/device.h"
#include "platform/foundation/settings.h"
#include "platform/ui/application.h"
#include "platform/ui/reader_tap.h"
#include "src/formats/json_deserializer.h"
#include "tests/src/ads/admob/admob_banner_test.h"

namespace admob_test {
namespace {

// Fixture that builds openers from JSON text using the banner fixture's wrapper, and that narrows
// the loopback server's log to click tracking requests.
class OpenerTest : public BannerTest {
protected:
    // Parses `json` and hands the dictionary to the opener factory. A parse failure is flagged,
    // but an empty Value is still passed on, so the test sees whatever the factory makes of it.
    std::shared_ptr<AdMobOpener> openerFor(const std::string& json) {
        auto dictionary = CJSONDeserializer::deserializer()->deserializeAsDictionary(platform::dataFromString(json));
        EXPECT_TRUE(dictionary) << json;
        return AdMobOpener::initWithDictionaryPublisherDelegate(dictionary ? *dictionary : platform::Value(), wrapper);
    }
    // Keeps only requests whose path starts with "/click/". rfind at position 0 is a prefix test,
    // so "/x/click/" would not count.
    std::vector<testsupport::HTTPServerRequest> tracking() const {
        std::vector<testsupport::HTTPServerRequest> found;
        for (auto& request : admob.server().requests())
            if (request.path.rfind("/click/", 0) == 0) found.push_back(request);
        return found;
    }
    // Created once per fixture with the banner test's host, and shared by every opener that
    // openerFor makes.
    std::shared_ptr<AdMobDelegateWrapper> wrapper = AdMobDelegateWrapper::create(host, {});
};

// Three dictionaries cover the defaults, every optional key, and values that fall back; three more
// must be refused.
TEST_F(OpenerTest, TheClickDictionaryIsReadAsATable) {
    // "u" comes first in urlArray, then the strings of "ua" in order. The number 7 in "ua" is
    // dropped, so three URLs remain.
    auto plain = openerFor(R"({"a":"url","u":"http://127.0.0.1:9/a","ua":["http://127.0.0.1:9/b",7,"http://127.0.0.1:9/c"]})");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->action(), kAdMobActionURL);
    EXPECT_EQ(plain->urlArray(), (std::vector<std::string>{"http://127.0.0.1:9/a", "http://127.0.0.1:9/b", "http://127.0.0.1:9/c"}));
    // With no "or", "p", "mps" or "t" keys, the expected values are orientation 2, no prompt, an
    // opaque background, style 0 and animation 2.
    EXPECT_EQ(plain->allowedOrientations(), 2);
    EXPECT_FALSE(plain->prompt());
    EXPECT_FALSE(plain->transparentBackground());
    EXPECT_EQ(plain->modalPresentationStyle(), 0);
    EXPECT_EQ(plain->animation(), 2);

    // Keys keep their JSON types: "p" is the string "1", and "cs" may hold a fractional number.
    auto full = openerFor(R"({"a":"screen","ua":["http://127.0.0.1:9/p"],"fss":[-5,300],"co":[-5,10],"cs":[320.7,416],)"
                          R"("or":"l","p":"1","mps":"f","t":0,"title":"Varnex","acquisition_url":"http://127.0.0.1:9/q",)"
                          R"("contact":{"n":"Desk"}})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->action(), kAdMobActionScreen);
    // "fss" [-5,300] gives width 0, so a negative size is clamped, while "co" keeps -5 because it
    // is a point.
    EXPECT_EQ(full->formSheetModalSize(), (platform::Size{0, 300}));
    EXPECT_EQ(full->closeButtonOrigin(), (platform::Point{-5, 10}));
    // 320.7 comes back as 320, so the content width is truncated rather than rounded.
    EXPECT_EQ(full->contentSize(), (platform::Size{320, 416}));
    // "or":"l" gives 1 here and "or":"p" gives 0 below. "mps":"f" gives 2, and the unknown "x"
    // falls back to 0.
    EXPECT_EQ(full->allowedOrientations(), 1);
    EXPECT_TRUE(full->prompt());
    EXPECT_EQ(full->modalPresentationStyle(), 2);
    EXPECT_TRUE(full->transparentBackground());
    EXPECT_EQ(full->title().value_or(""), "Varnex");
    EXPECT_EQ(full->acquisitionURL().value_or(""), "http://127.0.0.1:9/q");
    // The contact dictionary is kept whole; its "n" entry reads back as "Desk".
    EXPECT_EQ(full->contactInfo()["n"].description(), "Desk");

    auto other = openerFor(R"({"a":"call","u":"tel://5551234","or":"p","p":"0","mps":"x","fss":[10]})");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->allowedOrientations(), 0);
    EXPECT_FALSE(other->prompt());
    EXPECT_EQ(other->modalPresentationStyle(), 0);
    // A one-element "fss" yields no size at all, not a width alone.
    EXPECT_EQ(other->formSheetModalSize(), (platform::Size{0, 0}));

    EXPECT_FALSE(openerFor(R"({"a":"URL","u":"http://127.0.0.1:9/a"})"));  // words are case-sensitive
    EXPECT_FALSE(openerFor(R"({"a":"url"})"));                               // neither "u" nor "ua"
    EXPECT_FALSE(openerFor(R"({"u":"http://127.0.0.1:9/a"})"));              // no action
}

// Two opens of the same opener must produce exactly one accounting request and one tracking
// request.
TEST_F(OpenerTest, OpenFiresTheAccountingAndTheTrackingURLOnce) {
    auto withBody = openerFor(R"({"a":"contact","u":"http://127.0.0.1:9/a","au":")" + admob.urlFor("/click/au") +
                              R"(","tu":")" + admob.urlFor("/click/tu") + "\"}");
    ASSERT_TRUE(withBody);
    // With a post body set, the accounting URL goes out as a JSON POST. Without one, as in the
    // second opener below, it is a GET.
    withBody->setAccountingURLPostBody(platform::dataFromString(R"({"interactions":[]})"));
    withBody->open();
    // This second open checks the once-only rule: the count of 2 below would be 4 if every open
    // fired.
    withBody->open();
    // Waits up to 10 seconds of run loop for both requests. settle then gives any extra request
    // time to arrive before the exact count is taken.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return tracking().size() >= 2; }, 10));
    settle();
    auto sent = tracking();
    ASSERT_EQ(sent.size(), 2u);
    // Both go out at once; the server may take them in either order.
    if (sent[0].path != "/click/au") std::swap(sent[0], sent[1]);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].path, "/click/au");
    EXPECT_EQ(sent[0].body, R"({"interactions":[]})");
    EXPECT_EQ(sent[0].header("Content-Type").value_or(""), "application/json");
    EXPECT_EQ(sent[1].method, "GET");
    EXPECT_EQ(sent[1].path, "/click/tu");

    // No "tu" key here, so only one more request is expected, the third in the log.
    auto withoutBody = openerFor(R"({"a":"contact","u":"http://127.0.0.1:9/a","au":")" + admob.urlFor("/click/au2") + "\"}");
    withoutBody->open();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return tracking().size() >= 3; }, 10));
    EXPECT_EQ(tracking()[2].method, "GET");

    // Without a target nothing is fired, not even the tracking.
    auto empty = AdMobOpener::create();
    // An opener from create has no action and no URL. Its accounting URL is set, yet open sends
    // nothing and the count stays at 3.
    empty->setAccountingURL(admob.urlFor("/click/never"));
    empty->open();
    settle();
    EXPECT_EQ(tracking().size(), 3u);
}

}  // namespace
}  // namespace admob_test

namespace admob_test {
namespace {

// Adds the application's record of opened URLs and a reader tap around open, so actions that leave
// the application may launch.
class LeavingTest : public OpenerTest {
protected:
    std::vector<std::string> opened() const { return platform::Application::sharedApplication()->openedURLs(); }
    // As the page's gate runs it: on the reader's tap on the ad.
    static void openOnATap(AdMobOpener& opener) {
        // The tap lives only for the duration of the open call.
        platform::ReaderTap tap;
        opener.open();
    }
};

// Each case builds a one-URL opener, taps it open, and compares the length of the opened list
// before and after.
TEST_F(LeavingTest, ActionsThatLeaveTheApplicationOpenTheirURL) {
    struct Case {
        const char* word;
        const char* url;
        bool leaves;
    };
    // map, video, audio, app and itunes are expected to open their URL through the application;
    // url and contact open nothing there.
    const Case cases[] = {
        {"map", "http://127.0.0.1:9/map", true},     {"video", "http://127.0.0.1:9/video", true},
        {"audio", "http://127.0.0.1:9/audio", true}, {"app", "http://127.0.0.1:9/app", true},
        {"itunes", "itms://store.example/app/1", true}, {"url", "http://127.0.0.1:9/page", false},
        {"contact", "http://127.0.0.1:9/card", false},
    };
    for (const auto& c : cases) {
        std::size_t before = opened().size();
        auto opener = openerFor(std::string(R"({"a":")") + c.word + R"(","u":")" + c.url + "\"}");
        ASSERT_TRUE(opener) << c.word;
        openOnATap(*opener);
        // Lets any launch queued behind the open happen before the list is read.
        settle();
        auto now = opened();
        if (c.leaves) {
            ASSERT_EQ(now.size(), before + 1) << c.word;
            EXPECT_EQ(now.back(), c.url) << c.word;
        } else {
            EXPECT_EQ(now.size(), before) << c.word;
        }
    }
}

// A store-host URL launches at once. After the affiliate host is set to the loopback server, a URL
// on it is downloaded first and launched only when that download ends.
TEST_F(LeavingTest, AStoreHostLinkLaunchesAtOnceAnAffiliateLinkAfterItsDownload) {
    auto store = openerFor(R"({"a":"itunes","u":"http://store.example/app/1"})");
    openOnATap(*store);
    // No run loop turn has passed, so the store link was opened inside open itself.
    EXPECT_EQ(opened(), std::vector<std::string>{"http://store.example/app/1"});

    platform::Settings::setHostValue(kAdMobAffiliateHostSetting.name, "127.0.0.1");
    std::string affiliate = admob.urlFor("/click/affiliate");
    auto link = openerFor(R"({"a":"app","u":")" + affiliate + "\"}");
    openOnATap(*link);
    // Right after the tap only the store link is listed and one download is in flight. When it
    // ends, the count drops to 0 and the affiliate URL is the second one opened.
    EXPECT_EQ(opened().size(), 1u);
    EXPECT_EQ(AdMobOpener::activeDownloadCount(), 1);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return opened().size() == 2; }, 10));
    EXPECT_EQ(opened().back(), affiliate);
    EXPECT_EQ(AdMobOpener::activeDownloadCount(), 0);
}

// With an "au" URL, the map launch is held until that tracking request completes, and exactly one
// such request is made.
TEST_F(LeavingTest, ALaunchWaitsForTheClicksTrackingRequest) {
    auto opener = openerFor(R"({"a":"map","u":"http://127.0.0.1:9/map","au":")" + admob.urlFor("/click/au") + "\"}");
    openOnATap(*opener);
    EXPECT_TRUE(opened().empty());
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !opened().empty(); }, 10));
    EXPECT_EQ(opened(), std::vector<std::string>{"http://127.0.0.1:9/map"});
    EXPECT_EQ(tracking().size(), 1u);
}

// The server's chain /affiliate/1, 2, 3 is followed one request at a time, and the launch goes to
// the last URL that was fetched.
TEST_F(LeavingTest, AnAffiliateLinkLeavesForTheLastRedirectingURLOnceItsChainEnds) {
    platform::Settings::setHostValue(kAdMobAffiliateHostSetting.name, "127.0.0.1");
    auto link = openerFor(R"({"a":"itunes","u":")" + admob.urlFor("/affiliate/1") + "\"}");
    openOnATap(*link);
    EXPECT_TRUE(opened().empty());
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !opened().empty(); }, 10));
    // The chain's last hop points at the store's own scheme, which is not fetched.
    EXPECT_EQ(opened(), std::vector<std::string>{admob.urlFor("/affiliate/3")});
    std::vector<std::string> fetched;
    for (const auto& request : admob.server().requests()) fetched.push_back(request.path);
    // All three hops reach the server in order, and no other request does.
    EXPECT_EQ(fetched, (std::vector<std::string>{"/affiliate/1", "/affiliate/2", "/affiliate/3"}));
}

// A pixel sent by the static fireAccountingURL to a held path counts as an active download, and
// any launch waits until it ends.
TEST_F(LeavingTest, ALaunchWaitsForAnotherOpenersHeldPixel) {
    AdMobOpener::fireAccountingURL(admob.urlFor("/held/impression"));
    auto map = openerFor(R"({"a":"map","u":"http://127.0.0.1:9/map"})");
    openOnATap(*map);
    // A request count of 1 means only the held pixel has arrived. The map is still unopened and
    // one download is active.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return admob.server().requestCount() == 1; }, 10));
    settle();
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(AdMobOpener::activeDownloadCount(), 1);
    // Releasing the held reply ends that download, which lets the deferred map launch run.
    admob.releaseHeldPixels();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !opened().empty(); }, 10));
    EXPECT_EQ(opened(), std::vector<std::string>{"http://127.0.0.1:9/map"});
}

// The system version setting decides how the "ua" list is opened. On 3.1.3 the unknown scheme is
// skipped and only the http URL opens; on 2.2.1 both open, in order.
TEST_F(LeavingTest, OlderSystemsTryEachURLWhereNewerOnesAskFirst) {
    struct Case {
        const char* systemVersion;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {"3.1.3", {"http://127.0.0.1:9/b"}},
        {"2.2.1", {"varnexunknown://a", "http://127.0.0.1:9/b"}},
    };
    for (const auto& c : cases) {
        platform::Settings::setHostValue(platform::kDeviceSystemVersionSetting.name, c.systemVersion);
        // Relaunching after each version change also leaves the opened list empty, as the second
        // case's exact comparison requires.
        home.relaunch();
        auto opener = openerFor(R"({"a":"map","ua":["varnexunknown://a","http://127.0.0.1:9/b"]})");
        openOnATap(*opener);
        EXPECT_EQ(opened(), c.opened) << c.systemVersion;
    }
}

}  // namespace
}  // namespace admob_test

namespace admob_test {
namespace {

// initWithJSONPublisherDelegate returns an opener for every input here: empty, non-object,
// URL-less, truncated, or a stray byte. Each such opener has an empty URL list.
TEST_F(OpenerTest, JSONWithoutAUsableClickStillMakesAnOpenerThatOpensNothing) {
    auto good = AdMobOpener::initWithJSONPublisherDelegate(platform::dataFromString(R"({"a":"map","u":"http://127.0.0.1:9/m"})"), wrapper);
    EXPECT_EQ(good->action(), kAdMobActionMap);
    // The description gives the action number and word (map is 9), the URLs as an array Value, and
    // the open parameters.
    EXPECT_EQ(good->description(),
              "<AdMobOpener: action=9 (map) url=" + platform::Value::array({platform::Value("http://127.0.0.1:9/m")}).description() +
                  " openParameters=" + good->openParameters().description() + ">");
    for (const char* bad : {"", "[1,2]", "{\"a\":\"map\"}", "{\"a\":", "\xff"}) {
        auto opener = AdMobOpener::initWithJSONPublisherDelegate(platform::dataFromString(bad), wrapper);
        ASSERT_TRUE(opener) << bad;
        EXPECT_TRUE(opener->urlArray().empty()) << bad;
    }
}

}  // namespace
}  // namespace admob_test
