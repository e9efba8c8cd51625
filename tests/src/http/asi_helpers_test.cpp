// The class helpers: the default User-Agent, Base64, HTTP dates and MIME types.
#include "platform/foundation/file_system.h"
#include "tests/src/http/asi_test_support.h"
#include "tests/support/net/loopback_http_server.h"

using platform::Value;

namespace {

// Uses the shared fixture for its home sandbox, whose Info.plist and files these tests rewrite.
class ASIHelpers : public asitest::ASITest {};

TEST_F(ASIHelpers, TheUserAgentComesFromTheBundleAndTheDevice) {
    struct Case {
        Value info;
        std::optional<std::string> agent;
    };
    // Every expected agent ends with this device part; only the name and version at the front
    // differ between cases.
    const std::string device = " (iPhone; iPhone OS 3.1.3; en_US_POSIX)";
    // The display name wins over the bundle name; "rv:" and the bundle version follow only when
    // they differ from the short version; without a short version the bundle version stands alone;
    // with no name at all there is no agent.
    std::vector<Case> cases = {
        {Value::dictionary({{"CFBundleDisplayName", "Feeds"}, {"CFBundleName", "feeds"},
                            {"CFBundleShortVersionString", "1.2"}, {"CFBundleVersion", "345"}}),
         "Feeds 1.2 rv:345" + device},
        {Value::dictionary({{"CFBundleName", "feeds"}, {"CFBundleShortVersionString", "1.2"}, {"CFBundleVersion", "1.2"}}),
         "feeds 1.2" + device},
        {Value::dictionary({{"CFBundleName", "feeds"}, {"CFBundleVersion", "345"}}), "feeds 345" + device},
        {Value::dictionary({{"CFBundleVersion", "345"}}), std::nullopt},
    };
    for (const Case& c : cases) {
        // The plist is rewritten and the app relaunched for each case, so each result is read from
        // that case's bundle info and not from an earlier one.
        home.writeInfoPlist(c.info);
        home.relaunch();
        EXPECT_EQ(ASIHTTPRequest::defaultUserAgentString(), c.agent) << c.info.description();
    }
}

TEST_F(ASIHelpers, NoApplicationNameSendsNoUserAgent) {
    // With only a version, defaultUserAgentString gives nothing, and a real request then omits the
    // User-Agent header entirely.
    home.writeInfoPlist(Value::dictionary({{"CFBundleVersion", "1"}}));
    home.relaunch();
    testsupport::LoopbackHTTPServer server;
    server.route("/x", testsupport::HTTPServerResponse::text(200, "ok"));
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/x")));
    request->startSynchronous();
    EXPECT_FALSE(server.requests()[0].header("User-Agent").has_value());
}

TEST(ASIBase64, EncodesEveryThreeBytesAsFourCharacters) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (Case c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"}, Case{"foob", "Zm9vYg=="},
                   Case{"user:secret", "dXNlcjpzZWNyZXQ="}}) {
        std::string text = ASIHTTPRequest::base64forData(platform::dataFromString(c.in));
        EXPECT_EQ(text, c.out);
        std::size_t n = std::string(c.in).size();
        // The length is 4 * ceil(n / 3): "foob" has 4 bytes, (4 + 2) / 3 = 2 groups, so 8
        // characters ending in "==".
        EXPECT_EQ(text.size(), 4 * ((n + 2) / 3));
    }
}

TEST_F(ASIHelpers, ReadsHTTPDatesWithOrWithoutWeekdayAndSeconds) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // The first two cases name the same moment, so the weekday is optional; dropping the seconds
    // gives 784111740, 37 fewer, so missing seconds count as zero. The dashed form with a full
    // weekday and a two-digit year is rejected, as are free text and an empty string.
    for (Case c : {Case{"Sun, 06 Nov 1994 08:49:37 GMT", 784111777.0}, Case{"06 Nov 1994 08:49:37 GMT", 784111777.0},
                   Case{"Sun, 06 Nov 1994 08:49 GMT", 784111740.0},
                   Case{"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt}, Case{"yesterday", std::nullopt},
                   Case{"", std::nullopt}}) {
        auto date = ASIHTTPRequest::dateFromRFC1123String(c.text);
        ASSERT_EQ(date.has_value(), c.seconds.has_value()) << c.text;
        if (date) {
            EXPECT_EQ(date->seconds, *c.seconds) << c.text;
        }
    }
}

TEST_F(ASIHelpers, MIMETypesOfFilesThatExist) {
    std::string dir = home.home();
    for (const char* name : {"photo.png", "page.html", "blob.unknownextension", "noextension"})
        ASSERT_TRUE(platform::writeFileAtomically(platform::joinPath(dir, name), std::string("x")));
    // The type follows the extension, and an unknown extension or none falls back to
    // application/octet-stream, yet a missing file gives no type even with a known extension.
    EXPECT_EQ(ASIHTTPRequest::mimeTypeForFileAtPath(platform::joinPath(dir, "photo.png")), "image/png");
    EXPECT_EQ(ASIHTTPRequest::mimeTypeForFileAtPath(platform::joinPath(dir, "page.html")), "text/html");
    EXPECT_EQ(ASIHTTPRequest::mimeTypeForFileAtPath(platform::joinPath(dir, "blob.unknownextension")), "application/octet-stream");
    EXPECT_EQ(ASIHTTPRequest::mimeTypeForFileAtPath(platform::joinPath(dir, "noextension")), "application/octet-stream");
    EXPECT_EQ(ASIHTTPRequest::mimeTypeForFileAtPath(platform::joinPath(dir, "missing.png")), std::nullopt);
}

TEST(ASIErrors, CarryTheirDomainDescriptionAndCause) {
    platform::Error stream = platform::Error::withDescription("NSPOSIXErrorDomain", 61, "Connection refused");
    // The wrapped error carries the ASI domain, its own code and description, while the stream
    // error's domain and code survive as its underlying error.
    platform::Error e = asiConnectionFailureError(stream);
    EXPECT_EQ(e.domain, "ASIHTTPRequestErrorDomain");
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.localizedDescription(), "A connection failure occurred");
    auto cause = underlyingError(e);
    ASSERT_TRUE(cause);
    EXPECT_EQ(cause->domain, "NSPOSIXErrorDomain");
    EXPECT_EQ(cause->code, 61);

    platform::Exception thrown("BadBody", "the body is wrong", Value::dictionary({{"part", 2}}));
    // From an exception, the name becomes the description and the reason the failure reason; the
    // underlying error takes the same code and keeps the exception's own user info.
    platform::Error ex = asiExceptionError(thrown);
    EXPECT_EQ(ex.code, 10);
    EXPECT_EQ(ex.localizedDescription(), "BadBody");
    EXPECT_EQ(ex.userInfo[kLocalizedFailureReasonErrorKey].stringValue(), "the body is wrong");
    EXPECT_EQ(underlyingError(ex)->code, 10);
    EXPECT_EQ(underlyingError(ex)->userInfo["part"].intValue(), 2);

    // Equal addresses show that the timed-out error is one shared object returned by reference on
    // every call.
    EXPECT_EQ(&ASIRequestTimedOutError(), &ASIRequestTimedOutError());
    EXPECT_EQ(ASIAuthenticationError().localizedDescription(), "Authentication needed");
}

}  // namespace
