#include "platform/foundation/url.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/host_and_port.h"
#include "platform/foundation/url_escape.h"

namespace platform {
namespace {

// --- Percent escaping --------------------------------------------------------------------

TEST(PercentEscapes, LegacyEscapeSetByteForByte) {
    // The printable ASCII characters left alone; every other byte is escaped.
    const std::string kept =
        "!#$&'()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]_abcdefghijklmnopqrstuvwxyz~";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
        // Latin-1 turns code point b into byte b, so each byte of the table is reached exactly.
        std::string text = b < 0x80 ? std::string(1, char(b)) : std::string{char(0xC0 | (b >> 6)), char(0x80 | (b & 0x3F))};
        std::string expected = kept.find(char(b)) != std::string::npos && b != 0
                                   ? std::string(1, char(b))
                                   : std::string{'%', kHex[b >> 4], kHex[b & 15]};
        EXPECT_EQ(stringByAddingPercentEscapesUsingEncoding(text, StringEncoding::ISOLatin1), expected) << "byte " << b;
    }
}

TEST(PercentEscapes, EscapeInTheGivenEncoding) {
    struct Case { std::string text; StringEncoding encoding; std::string alsoEscape; std::optional<std::string> expected; };
    const Case cases[] = {
        {"a b/\u00e9?x=1&y#z", StringEncoding::UTF8, "", "a%20b/%C3%A9?x=1&y#z"},
        {"\u20ac\U0001F600", StringEncoding::UTF8, "", "%E2%82%AC%F0%9F%98%80"},
        {"\u00e9", StringEncoding::ISOLatin1, "", "%E9"},
        {"\u0633", StringEncoding::WindowsCP1256, "", "%D3"},
        {"100%", StringEncoding::UTF8, "", "100%25"},
        {"a&b=c+d", StringEncoding::UTF8, "&=+", "a%26b%3Dc%2Bd"},
        {"", StringEncoding::UTF8, "", ""},
        {"\u00e9", StringEncoding::ASCII, "", std::nullopt},  // not representable
    };
    for (const Case& c : cases)
        EXPECT_EQ(stringByAddingPercentEscapesUsingEncoding(c.text, c.encoding, c.alsoEscape), c.expected) << c.text;
}

TEST(PercentEscapes, UnescapeFailsOnInvalidSequences) {
    struct Case { std::string text; StringEncoding encoding; std::optional<std::string> expected; };
    const Case cases[] = {
        {"a%20b", StringEncoding::UTF8, "a b"},
        {"%C3%A9t%c3%a9", StringEncoding::UTF8, "\u00e9t\u00e9"},
        {"%E9", StringEncoding::ISOLatin1, "\u00e9"},
        {"%D3%E1", StringEncoding::WindowsCP1256, "\u0633\u0644"},
        {"a+b%2B", StringEncoding::UTF8, "a+b+"},
        {"%2520", StringEncoding::UTF8, "%20"},
        {"", StringEncoding::UTF8, ""},
        {"caf\u00e9", StringEncoding::UTF8, "caf\u00e9"},
        {"%E9", StringEncoding::UTF8, std::nullopt},           // not UTF-8
        {"%E2%82x%AC", StringEncoding::UTF8, std::nullopt},    // a character cut in two
        {"%80", StringEncoding::ASCII, std::nullopt},
        {"100%", StringEncoding::UTF8, std::nullopt},
        {"%2", StringEncoding::UTF8, std::nullopt},
        {"%zz", StringEncoding::UTF8, std::nullopt},
        {"%%41", StringEncoding::UTF8, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stringByReplacingPercentEscapesUsingEncoding(c.text, c.encoding), c.expected) << c.text;
}

// --- Parsing -----------------------------------------------------------------------------

struct PartsCase {
    const char* text;
    const char* scheme;  // nullptr: absent
    const char* user;
    const char* password;
    const char* host;
    int port;  // -1: absent
    const char* path;
    const char* parameterString;
    const char* query;
    const char* fragment;
    const char* resourceSpecifier;
};

std::optional<std::string> opt(const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; }

TEST(URLParse, PartsTable) {
    const PartsCase cases[] = {
        {"http://user:p%40ss@Example.COM:8080/a/b%20c/;p=1?q=1&r=2#frag", "http", "user", "p@ss", "Example.COM", 8080,
         "/a/b c", "p=1", "q=1&r=2", "frag", "//user:p%40ss@Example.COM:8080/a/b%20c/;p=1?q=1&r=2#frag"},
        {"http://example.com", "http", nullptr, nullptr, "example.com", -1, "", nullptr, nullptr, nullptr, "//example.com"},
        {"http://example.com/", "http", nullptr, nullptr, "example.com", -1, "/", nullptr, nullptr, nullptr, "//example.com/"},
        {"http://example.com/?", "http", nullptr, nullptr, "example.com", -1, "/", nullptr, "", nullptr, "//example.com/?"},
        {"http://x:/a", "http", nullptr, nullptr, "x", -1, "/a", nullptr, nullptr, nullptr, "//x:/a"},
        {"https://[::1]:443/x", "https", nullptr, nullptr, "::1", 443, "/x", nullptr, nullptr, nullptr, "//[::1]:443/x"},
        {"file:///tmp/a%20b.txt", "file", nullptr, nullptr, nullptr, -1, "/tmp/a b.txt", nullptr, nullptr, nullptr, "///tmp/a%20b.txt"},
        {"play://x", "play", nullptr, nullptr, "x", -1, "", nullptr, nullptr, nullptr, "//x"},
        {"play://video/clip.mp4?autoplay=1", "play", nullptr, nullptr, "video", -1, "/clip.mp4", nullptr, "autoplay=1",
         nullptr, "//video/clip.mp4?autoplay=1"},
        {"mmbridge:close?a=1", "mmbridge", nullptr, nullptr, nullptr, -1, "close", nullptr, "a=1", nullptr, "close?a=1"},
        {"callback:///method;k=v;x=y", "callback", nullptr, nullptr, nullptr, -1, "/method", "k=v;x=y", nullptr, nullptr,
         "///method;k=v;x=y"},
        {"mailto:someone@example.com", "mailto", nullptr, nullptr, nullptr, -1, "someone@example.com", nullptr, nullptr,
         nullptr, "someone@example.com"},
        {"http://x/a?q[]=1#frag#more", "http", nullptr, nullptr, "x", -1, "/a", nullptr, "q[]=1", "frag#more",
         "//x/a?q[]=1#frag#more"},
        {"/relative/path?x", nullptr, nullptr, nullptr, nullptr, -1, "/relative/path", nullptr, "x", nullptr,
         "/relative/path?x"},
        {"http://x/%E9", "http", nullptr, nullptr, "x", -1, "", nullptr, nullptr, nullptr, "//x/%E9"},  // not UTF-8
    };
    for (const PartsCase& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = URL::URLWithString(c.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), c.text);
        EXPECT_EQ(url->relativeString(), c.text);
        EXPECT_EQ(url->scheme(), opt(c.scheme));
        EXPECT_EQ(url->user(), opt(c.user));
        EXPECT_EQ(url->password(), opt(c.password));
        EXPECT_EQ(url->host(), opt(c.host));
        EXPECT_EQ(url->port(), c.port < 0 ? std::nullopt : std::optional<int>(c.port));
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->parameterString(), opt(c.parameterString));
        EXPECT_EQ(url->query(), opt(c.query));
        EXPECT_EQ(url->fragment(), opt(c.fragment));
        EXPECT_EQ(url->resourceSpecifier(), c.resourceSpecifier);
    }
}

TEST(URLParse, HostAndPortBracketsIPv6AndAddsAPortWhenGiven) {
    EXPECT_EQ(hostAndPort("example.com", std::nullopt), "example.com");
    EXPECT_EQ(hostAndPort("example.com", 8080), "example.com:8080");
    EXPECT_EQ(hostAndPort("::1", std::nullopt), "[::1]");
    EXPECT_EQ(hostAndPort("fe80::1", 443), "[fe80::1]:443");
}

TEST(URLParse, IllegalStringsGiveNoURL) {
    const char* cases[] = {
        "", "http://x/a b", "http://x/\"q\"", "http://x/<a>", "http://x/{a}", "http://x/a|b", "http://x/a\\b",
        "http://x/a^b", "http://x/a`b", "http://x/caf\u00e9", "http://x/a\tb", "http://x/a\nb", "http://x/100%",
        "http://x/%zz", "http://x/%4", "http://x:abc/", "http://x:99999/", "http://[::1/", "http://[zz]/",
        "http://a[b]/", " http://x/",
    };
    for (const char* c : cases) EXPECT_FALSE(URL::URLWithString(c)) << c;
}

TEST(URLParse, EscapingMakesAnyTextParse) {
    auto escaped = stringByAddingPercentEscapesUsingEncoding("http://x/a b/\u00e9|{}?q=\"1\"", StringEncoding::UTF8);
    ASSERT_TRUE(escaped);
    auto url = URL::URLWithString(*escaped);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path(), "/a b/\u00e9|{}");
    EXPECT_EQ(url->query(), "q=%221%22");
}

// --- Resolution (RFC 3986, 5.4) ----------------------------------------------------------

TEST(URLResolve, RFC3986Examples) {
    auto base = URL::URLWithString("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    const std::pair<const char*, const char*> cases[] = {
        // Normal examples.
        {"g:h", "g:h"}, {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"}, {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"}, {"//g", "http://g"}, {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"}, {"g#s", "http://a/b/c/g#s"}, {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"}, {"g;x", "http://a/b/c/g;x"}, {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"}, {".", "http://a/b/c/"}, {"./", "http://a/b/c/"}, {"..", "http://a/b/"},
        {"../", "http://a/b/"}, {"../g", "http://a/b/g"}, {"../..", "http://a/"}, {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // Abnormal examples.
        {"../../../g", "http://a/g"}, {"../../../../g", "http://a/g"}, {"/./g", "http://a/g"}, {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."}, {".g", "http://a/b/c/.g"}, {"g..", "http://a/b/c/g.."}, {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"}, {"./g/.", "http://a/b/c/g/"}, {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"}, {"g;x=1/./y", "http://a/b/c/g;x=1/y"}, {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"}, {"g?y/../x", "http://a/b/c/g?y/../x"}, {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"}, {"http:g", "http:g"},
    };
    for (const auto& [relative, expected] : cases) {
        auto url = URL::URLWithStringRelativeToURL(relative, *base);
        ASSERT_TRUE(url) << relative;
        EXPECT_EQ(url->absoluteString(), expected) << relative;
        EXPECT_EQ(url->relativeString(), relative);
    }
}

TEST(URLResolve, RelativeURLKeepsItsStringAndBase) {
    auto base = URL::URLWithString("http://example.com/feeds/news.xml");
    ASSERT_TRUE(base);
    auto img = URL::URLWithStringRelativeToURL("../img/a%20b.png?x=1", *base);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->relativeString(), "../img/a%20b.png?x=1");
    ASSERT_NE(img->baseURL(), nullptr);
    EXPECT_EQ(*img->baseURL(), *base);
    EXPECT_EQ(img->absoluteString(), "http://example.com/img/a%20b.png?x=1");
    EXPECT_EQ(img->host(), "example.com");
    EXPECT_EQ(img->path(), "/img/a b.png");
    EXPECT_EQ(img->lastPathComponent(), "a b.png");
    EXPECT_EQ(img->query(), "x=1");
    EXPECT_EQ(img->resourceSpecifier(), "../img/a%20b.png?x=1");
    EXPECT_EQ(img->description(), "../img/a%20b.png?x=1 -- http://example.com/feeds/news.xml");
    EXPECT_EQ(img->absoluteURL().baseURL(), nullptr);
    EXPECT_EQ(img->absoluteURL().relativeString(), img->absoluteString());
    EXPECT_NE(*img, img->absoluteURL());

    // A base that is itself relative resolves first.
    auto dir = URL::URLWithStringRelativeToURL("sub/", *base);
    auto leaf = URL::URLWithStringRelativeToURL("x.xml", *dir);
    EXPECT_EQ(leaf->absoluteString(), "http://example.com/feeds/sub/x.xml");

    // A string with its own scheme stands alone, and an illegal one is still refused.
    auto other = URL::URLWithStringRelativeToURL("play://clip", *base);
    EXPECT_EQ(other->baseURL(), nullptr);
    EXPECT_FALSE(URL::URLWithStringRelativeToURL("a b", *base));
}

// --- Paths and file URLs -----------------------------------------------------------------

TEST(URLPaths, LastComponentAndExtension) {
    struct Case { const char* text; const char* last; const char* extension; };
    const Case cases[] = {
        {"http://h/a/b.tar.gz", "b.tar.gz", "gz"}, {"http://h/", "/", ""}, {"http://h", "", ""},
        {"http://h/dir/", "dir", ""}, {"http://h/a.b/c", "c", ""}, {"http://h/a/photo.JPG;v=2?s=1", "photo.JPG", "JPG"},
    };
    for (const Case& c : cases) {
        auto url = URL::URLWithString(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->lastPathComponent(), c.last) << c.text;
        EXPECT_EQ(url->pathExtension(), c.extension) << c.text;
    }
}

TEST(URLPaths, AppendingAComponentEscapesItAndKeepsTheRest) {
    struct Case { const char* text; const char* component; const char* expected; };
    const Case cases[] = {
        {"http://h/a;p?q#f", "b c", "http://h/a/b%20c;p?q#f"},
        {"http://h/dir/", "x.xml", "http://h/dir/x.xml"},
        {"http://h", "x", "http://h/x"},
        {"http://h/a", "what?#;", "http://h/a/what%3F%23%3B"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(URL::URLWithString(c.text)->URLByAppendingPathComponent(c.component).absoluteString(), c.expected);
}

TEST(URLPaths, FileURLsRoundTripTheirPath) {
    URL file = URL::fileURLWithPath("/tmp/a b#c;d%.txt", false);
    EXPECT_EQ(file.absoluteString(), "file://localhost/tmp/a%20b%23c%3Bd%25.txt");
    EXPECT_TRUE(file.isFileURL());
    EXPECT_EQ(file.path(), "/tmp/a b#c;d%.txt");
    EXPECT_EQ(file.lastPathComponent(), "a b#c;d%.txt");
    EXPECT_EQ(file.pathExtension(), "txt");
    EXPECT_EQ(file.host(), "localhost");

    EXPECT_EQ(URL::fileURLWithPath("/x", true).absoluteString(), "file://localhost/x/");
    std::string tmp = std::filesystem::temp_directory_path().string();
    EXPECT_EQ(URL::fileURLWithPath(tmp).absoluteString().back(), '/');
    URL relative = URL::fileURLWithPath("rel.txt", false);
    EXPECT_EQ(relative.path(), (std::filesystem::current_path() / "rel.txt").string());
    EXPECT_FALSE(URL::URLWithString("http://h/")->isFileURL());
}

TEST(URLCompare, EqualityIsByStringAndBase) {
    EXPECT_EQ(*URL::URLWithString("http://a/b"), *URL::URLWithString("http://a/b"));
    EXPECT_NE(*URL::URLWithString("http://a/b"), *URL::URLWithString("http://A/b"));
    auto base = URL::URLWithString("http://a/");
    EXPECT_NE(*URL::URLWithStringRelativeToURL("b", *base), *URL::URLWithString("b"));
    EXPECT_EQ(URL::URLWithString("http://a/b")->description(), "http://a/b");
}

// A URL is copied with every request, history item and frame, and a page chooses how long its
// address is: copies, a URL's base and an absolute URL share its text, not repeat it.
TEST(URLCopies, ShareTheTextOfTheURLTheyCameFrom) {
    auto page = URL::URLWithString("http://a/page.html?" + std::string(100000, 'q'));
    ASSERT_TRUE(page);
    const std::string* text = &page->absoluteString();
    URL copy = *page;
    URL moved = std::move(copy);
    EXPECT_EQ(&moved.absoluteString(), text);
    EXPECT_EQ(&copy.absoluteString(), text);  // a URL moved from stays the URL it was
    EXPECT_EQ(&page->absoluteURL().absoluteString(), text);
    auto frame = URL::URLWithStringRelativeToURL("frame.html", *page);
    ASSERT_TRUE(frame);
    EXPECT_EQ(&frame->baseURL()->absoluteString(), text);
    EXPECT_EQ(frame->absoluteString(), "http://a/frame.html");
}

}  // namespace
}  // namespace platform
