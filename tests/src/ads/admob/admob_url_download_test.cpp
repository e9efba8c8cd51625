// AdMobURLDownload against the loopback AdMob server: the library's headers on both roads,
// the error codes, redirects, posts, cancelling, and the query-string operations.
#include "src/ads/admob/admob_url_download.h"

#include <gmock/gmock.h>

#include "platform/device/device.h"
#include "platform/foundation/concatenated.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/download_limit.h"
#include "platform/net/stream_errors.h"
#include "tests/src/ads/admob/admob_test.h"
#include "tests/support/net/oversized_replies.h"

namespace {

using platform::Settings;
using platform::Value;

// The device identifier the cases set before each download. Every request then must carry
// kKnownHash in X-AdMob-ISU, so these two constants only work as a pair: changing one means
// changing the other.
constexpr const char* kKnownIdentifier = "0123456789abcdef0123456789abcdef01234567";
constexpr const char* kKnownHash = "7A3B1EFA99183D93E609F37947304DB9";

// The fixture adds one helper. Downloads that only need a good reply fetch an icon path from the
// loopback server's static image directory.
class AdMobURLDownloadTest : public AdMobTest {
protected:
    // For example, icon("a.png") is baseURL() + "/static/iphone/img/a.png". The server answers
    // with its icon PNG, which is the body the trimming test compares against.
    std::string icon(const std::string& name = "x.png") { return admob.baseURL() + "/static/iphone/img/" + name; }
};

// One row of the user-agent table: the host settings, plist entry and defaults value fed in, and
// the whole string expected back.
struct UserAgentCase {
    const char* model;
    const char* systemVersion;
    const char* idiom;     // the user_interface_idiom setting
    const char* sdkName;   // the Info.plist's "DTSDKName", or none
    Value locale;          // what the application set as "AppleLocale", or null for the device's
    const char* expected;
};

// Idiom "" or "0" on an iPad gives "iPad compatibility", while "1" gives plain "iPad". A
// DTSDKName, when present, follows the library tag inside the last parentheses. The locale is
// lower-cased ("Fr_CA" becomes "fr_ca"), and when none is set it shows as en_us_posix.
TEST_F(AdMobURLDownloadTest, TheUserAgentDescribesTheDeviceAndTheLibrary) {
    const UserAgentCase cases[] = {
        {"iPhone", "3.1.3", "0", nullptr, Value(),
         "Mozilla/5.0 (iPhone; U; CPU iPhone OS 3_1_3 like Mac OS X; HW iPhone1,2; en_us_posix) "
         "AppleWebKit/525.18.1 (KHTML, like Gecko) (AdMob-iSDK-20100614)"},
        {"iPad", "3.2", "", nullptr, Value(),
         "Mozilla/5.0 (iPad compatibility; U; CPU iPhone OS 3_2 like Mac OS X; HW iPhone1,2; en_us_posix) "
         "AppleWebKit/525.18.1 (KHTML, like Gecko) (AdMob-iSDK-20100614)"},
        {"iPad", "3.2", "0", nullptr, Value(),
         "Mozilla/5.0 (iPad compatibility; U; CPU iPhone OS 3_2 like Mac OS X; HW iPhone1,2; en_us_posix) "
         "AppleWebKit/525.18.1 (KHTML, like Gecko) (AdMob-iSDK-20100614)"},
        {"iPad", "3.2", "1", "iphoneos3.2", Value(),
         "Mozilla/5.0 (iPad; U; CPU iPhone OS 3_2 like Mac OS X; HW iPhone1,2; en_us_posix) "
         "AppleWebKit/525.18.1 (KHTML, like Gecko) (AdMob-iSDK-20100614; iphoneos3.2)"},
        {"iPhone", "2.2.1", "", "iphoneos2.2.1", Value("Fr_CA"),
         "Mozilla/5.0 (iPhone; U; CPU iPhone OS 2_2_1 like Mac OS X; HW iPhone1,2; fr_ca) "
         "AppleWebKit/525.18.1 (KHTML, like Gecko) (AdMob-iSDK-20100614; iphoneos2.2.1)"},
        // An "AppleLocale" that is not a string is a missing locale.
        {"iPhone", "3.0", "0", nullptr, Value(7),
         "Mozilla/5.0 (iPhone; U; CPU iPhone OS 3_0 like Mac OS X; HW iPhone1,2; (null)) "
         "AppleWebKit/525.18.1 (KHTML, like Gecko) (AdMob-iSDK-20100614)"},
    };
    // The machine setting is the same in every case, which is why each expected string holds "HW
    // iPhone1,2".
    Settings::setHostValue(platform::kDeviceMachineSetting.name, "iPhone1,2");
    for (const UserAgentCase& c : cases) {
        SCOPED_TRACE(c.expected);
        Settings::setHostValue(platform::kDeviceModelSetting.name, c.model);
        Settings::setHostValue(platform::kDeviceSystemVersionSetting.name, c.systemVersion);
        Settings::setHostValue(platform::kUserInterfaceIdiomSetting.name, c.idiom);
        // Each case writes a fresh Info.plist, adding DTSDKName only when the row names one. The
        // relaunch makes the library read the new plist.
        Value info = platform::testing::TempHome::defaultInfo();
        if (c.sdkName) info.set("DTSDKName", c.sdkName);
        home.writeInfoPlist(info);
        home.relaunch();
        // Rows with Value() set the key to null, so the device's locale applies.
        platform::UserDefaults::standardUserDefaults()->setObjectForKey(c.locale, platform::kAppleLocaleKey);
        EXPECT_EQ(AdMobURLDownload::userAgent(), c.expected);

        // Both roads send it, with the hashed identifier.
        Settings::setHostValue(platform::kDeviceIdentifierSetting.name, kKnownIdentifier);
        // The server's request list grows across cases. Counting from here lets each case check
        // only the two requests it sent.
        std::size_t before = admob.server().requestCount();
        newDownload(false)->loadContentsOfURLAtString(icon());
        newDownload(true)->loadContentsOfURLAtString(icon());
        // Reports pile up in the one recorder. Case index n (&c - cases) waits for 2 * (n + 1)
        // reports; the third case, for example, waits for 6.
        ASSERT_TRUE(recorder->waitForReport(2 * (&c - cases + 1)));
        auto requests = admob.server().requests();
        ASSERT_EQ(requests.size(), before + 2);
        // Both the main-loop and the background request of this case must carry the same agent and
        // the same hash.
        for (std::size_t i = before; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].header("User-Agent"), c.expected);
            EXPECT_EQ(requests[i].header("X-AdMob-ISU"), kKnownHash);
        }
    }
}

// The identifier "none" means the device has none. hashedISU is then empty and neither road sends
// the header.
TEST_F(AdMobURLDownloadTest, WithoutADeviceIdentifierNoHashIsSent) {
    Settings::setHostValue(platform::kDeviceIdentifierSetting.name, "none");
    EXPECT_EQ(AdMobURLDownload::hashedISU(), std::nullopt);
    newDownload(false)->loadContentsOfURLAtString(icon());
    newDownload(true)->loadContentsOfURLAtString(icon());
    ASSERT_TRUE(recorder->waitForReport(2));
    // The server is fresh for each test, so every request it saw comes from these two downloads.
    for (const auto& request : admob.server().requests()) EXPECT_EQ(request.header("X-AdMob-ISU"), std::nullopt);
}

// The URL is given with a leading space and a trailing newline. targetURL already holds the
// trimmed form right after the call, before any reply.
TEST_F(AdMobURLDownloadTest, TheURLIsRequestedTrimmedAndTheBodyArrivesOnTheRoadsThread) {
    for (bool background : {false, true}) {
        auto download = newDownload(background);
        download->loadContentsOfURLAtString(platform::concatenated(" ", icon("a.png"), "\n"));
        EXPECT_EQ(download->targetURL(), icon("a.png"));
    }
    ASSERT_TRUE(recorder->waitForReport(2));
    // What reached the server is the trimmed path, on both roads.
    for (const auto& request : admob.server().requests()) EXPECT_EQ(request.target, "/static/iphone/img/a.png");
    auto records = recorder->records();
    for (const auto& record : records) {
        EXPECT_TRUE(record.success);
        EXPECT_EQ(record.body, testsupport::AdMobServer::iconPNG());
    }
    // The main-loop road calls back on the main thread, the background road on its own.
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const auto& r) { return r.onMainThread; }), 1);
}

// A null URL and an empty string both give the empty-URL error, on either road. A path the server
// lacks gives the HTTP status error, and a refused connection on the main-loop road gives the
// library's connection error.
TEST_F(AdMobURLDownloadTest, FailuresCarryTheLibrarysCodes) {
    struct Case {
        std::optional<std::string> url;
        bool background;
        long code;
    };
    const Case cases[] = {
        {std::nullopt, false, kAdMobURLDownloadEmptyURLError},
        {"", true, kAdMobURLDownloadEmptyURLError},
        {admob.baseURL() + "/missing", false, kAdMobURLDownloadHTTPStatusError},
        {admob.baseURL() + "/missing", true, kAdMobURLDownloadHTTPStatusError},
        {kRefusingURL, false, kAdMobURLDownloadConnectionFailedError},
    };
    // Each case waits for i + 1 reports because earlier reports stay in the recorder; back() is
    // this case's report.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        auto download = newDownload(cases[i].background);
        download->loadContentsOfURLAtString(cases[i].url);
        ASSERT_TRUE(recorder->waitForReport(i + 1));
        DownloadRecord record = recorder->records().back();
        EXPECT_FALSE(record.success);
        EXPECT_EQ(record.errorCode, cases[i].code);
        EXPECT_EQ(record.body, "");  // the error page is not handed on
        // Even a failed connection on the main-loop road reports the library's error domain.
        EXPECT_EQ(download->error().domain, kAdMobURLDownloadErrorDomain);
    }
    // A refused connection on the background road fails with the connection's own code.
    newDownload(true)->loadContentsOfURLAtString(kRefusingURL);
    ASSERT_TRUE(recorder->waitForReport(std::size(cases) + 1));
    EXPECT_FALSE(recorder->records().back().success);
    EXPECT_NE(recorder->records().back().errorCode, 0);
}

// A body of exactly kDownloadLimitBytes succeeds whole on both roads. The endless and announced
// oversized replies fail with no body: the main-loop road reports the library's connection error,
// and the background road reports the platform's lost-connection code.
TEST_F(AdMobURLDownloadTest, ABodyPastTheDownloadLimitFailsAsALostConnectionOnBothRoads) {
    // Strings files, images and scripts all come through here: a peer's body is kept whole
    // only up to the limit, and one past it is not read on.
    admob.server().route("/whole", testsupport::HTTPServerResponse::text(200, std::string(platform::kDownloadLimitBytes, 's')));
    admob.server().route("/endless", endlessReply().response);
    admob.server().route("/announced", announcedReply().response);
    const struct {
        const char* path;
        bool background;
        long code;  // 0: success
    } cases[] = {
        {"/whole", false, 0},
        {"/whole", true, 0},
        {"/endless", false, kAdMobURLDownloadConnectionFailedError},
        {"/endless", true, platform::url_error::kNetworkConnectionLost},
        {"/announced", false, kAdMobURLDownloadConnectionFailedError},
        {"/announced", true, platform::url_error::kNetworkConnectionLost},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].path) + (cases[i].background ? " in the background" : ""));
        newDownload(cases[i].background)->loadContentsOfURLAtString(admob.baseURL() + cases[i].path);
        ASSERT_TRUE(recorder->waitForReport(i + 1));  // the endless body never ends: only a stop at the limit reports
        DownloadRecord record = recorder->records().back();
        EXPECT_EQ(record.success, cases[i].code == 0);
        EXPECT_EQ(record.errorCode, cases[i].code);
        // On success the body is exactly the limit's length; on failure nothing is handed on.
        EXPECT_EQ(record.body.size(), cases[i].code == 0 ? platform::kDownloadLimitBytes : 0u);
        // Lets go of any reply the server still holds before the next case starts.
        admob.server().releaseStalls();
    }
}

// Right after the call, redirectFreeURL is the requested /r1. After /r1 redirects to /r2 and /r2
// redirects to the PNG, it holds /r2, the last URL that answered with a redirect.
TEST_F(AdMobURLDownloadTest, RedirectsAreFollowedAndTheLastRedirectingURLIsKept) {
    admob.server().route("/r1", testsupport::HTTPServerResponse::redirect(302, "/r2"));
    admob.server().route("/r2", testsupport::HTTPServerResponse::redirect(302, "/static/iphone/img/end.png"));
    auto download = newDownload(false);
    download->loadContentsOfURLAtString(admob.baseURL() + "/r1");
    EXPECT_EQ(download->redirectFreeURL()->absoluteString(), admob.baseURL() + "/r1");
    ASSERT_TRUE(recorder->waitForReport());
    EXPECT_TRUE(recorder->records()[0].success);
    EXPECT_EQ(download->redirectFreeURL()->absoluteString(), admob.baseURL() + "/r2");

    // Without a redirect, the first request going out leaves none.
    auto plain = newDownload(false);
    plain->loadContentsOfURLAtString(icon());
    ASSERT_TRUE(recorder->waitForReport(2));
    EXPECT_EQ(plain->redirectFreeURL(), std::nullopt);
}

// The first post names application/json and keeps it; the second passes no type and gets the form
// type. The wait after each post fixes their order, so requests[0] is the main-loop post.
TEST_F(AdMobURLDownloadTest, ABodyIsPostedWithItsContentTypeOrTheFormType) {
    const std::string body = "a=1&b=2";
    newDownload(false)->loadContentsOfURLAtStringPostBodyContentType(admob.baseURL() + "/ad_source.php",
                                                                      platform::Data(body.begin(), body.end()),
                                                                      "application/json");
    ASSERT_TRUE(recorder->waitForReport(1));
    newDownload(true)->loadContentsOfURLAtStringPostBodyContentType(admob.baseURL() + "/ad_source.php",
                                                                     platform::Data(body.begin(), body.end()),
                                                                     std::nullopt);
    ASSERT_TRUE(recorder->waitForReport(2));
    auto requests = admob.server().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/x-www-form-urlencoded");
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "POST");
        // Both roads send POST with the body byte for byte.
        EXPECT_EQ(request.body, body);
    }
}

// With stallAfter at 0 the server holds the reply until releaseStalls, so each download is still
// in flight when it is cancelled.
TEST_F(AdMobURLDownloadTest, ACancelledDownloadCallsNothing) {
    admob.server().route("/held", [](const testsupport::HTTPServerRequest&) {
        auto response = testsupport::HTTPServerResponse::text(200, "late");
        response.stallAfter = 0;
        return response;
    });
    for (bool background : {false, true}) {
        auto download = newDownload(background);
        download->loadContentsOfURLAtString(admob.baseURL() + "/held");
        // Requests are counted over both iterations: the first waits for 1, the second for 2.
        ASSERT_TRUE(waitForRequests(background ? 2 : 1));
        download->cancel();
    }
    admob.server().releaseStalls();
    // The predicate is never true, so the loop runs the whole 0.3 s. This gives any late callback
    // time to arrive before the count is checked.
    platform::RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(recorder->count(), 0u);
}

// The fixture's recorder is dropped right after the load starts. The download still fetches the
// whole icon, so the test waits on data() size because no report can be recorded.
TEST_F(AdMobURLDownloadTest, ADownloadWhoseDelegateIsGoneCallsNothing) {
    auto download = newDownload(false);
    download->loadContentsOfURLAtString(icon());
    recorder.reset();
    EXPECT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return download->data().size() == testsupport::AdMobServer::iconPNG().size(); }, 10));
}

// Spaces and & are escaped, and an empty dictionary gives an empty string. Every reserved
// punctuation character in a key is escaped, and multibyte UTF-8 is escaped byte by byte. Numbers
// print as written and true prints as 1. Pairs keep the dictionary's order: b, a, c.
TEST(AdMobQueryStringTest, DictionariesBecomeQueryStrings) {
    struct Case {
        Value dictionary;
        const char* query;
    };
    const Case cases[] = {
        {Value::dictionary({{"k", "a b&c"}}), "k=a%20b%26c"},
        {Value::dictionary(), ""},
        {Value::dictionary({{"!*'();:@&=+$,/?%#[]", "x"}}), "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D=x"},
        {Value::dictionary({{"\xC3\xA9", "\xE2\x82\xAC"}}), "%C3%A9=%E2%82%AC"},
        {Value::dictionary({{"b", 1}, {"a", 2.5}, {"c", true}}), "b=1&a=2.5&c=1"},
    };
    for (const Case& c : cases) EXPECT_EQ(AdMobURLDownload::queryStringFromDictionary(c.dictionary), c.query);
}

// Both & and ; split pairs, and empty pieces are skipped. Keys are lower-cased ("A", "Key%20One")
// while values keep their case. A piece with no '=' ("c") or with two ("a=b=c") is dropped, but
// "d=" gives an empty value and "=e" an empty key. A value with a bad escape (%zz, %FF) drops its
// pair, and + stays +. A later duplicate wins after lower-casing, and an absent query gives an
// empty dictionary.
TEST(AdMobQueryStringTest, QueryStringsBecomeDictionaries) {
    struct Case {
        std::optional<std::string> query;
        Value dictionary;
    };
    const Case cases[] = {
        {"A=1&&b=2;c", Value::dictionary({{"a", "1"}, {"b", "2"}})},
        {std::nullopt, Value::dictionary()},
        {";;&x=%C3%A9;&;Key%20One=z%20w&&", Value::dictionary({{"x", "\xC3\xA9"}, {"key one", "z w"}})},
        {"a=b=c&d=&=e", Value::dictionary({{"d", ""}, {"", "e"}})},
        {"k=%zz&m=%FF&n=+", Value::dictionary({{"n", "+"}})},
        {"K=1&k=2", Value::dictionary({{"k", "2"}})},
        {"%C3%89t%C3%A9=1", Value::dictionary({{"\xC3\xA9t\xC3\xA9", "1"}})},
    };
    for (const Case& c : cases) {
        // An absent query shows as "(nil)" in the trace.
        SCOPED_TRACE(c.query.value_or("(nil)"));
        EXPECT_EQ(AdMobURLDownload::dictionaryFromQueryString(c.query), c.dictionary);
    }
}

}  // namespace
