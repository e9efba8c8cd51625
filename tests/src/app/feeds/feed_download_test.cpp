// The feed download operation against real servers on 127.0.0.1: what it sends, the
// owner callbacks and their thread, encodings, stalls on the manual clock, failures, and
// the width of the feed queue.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/string_encoding.h"
#include "platform/net/url_connection.h"
#include "platform/ui/application.h"
#include "src/app/feeds/feed_parser.h"
#include "tests/src/app/app_test.h"
#include "tests/src/app/feeds/feed_test_support.h"
#include "tests/support/legacy_encoding_cases.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/net/oversized_replies.h"
#include "tests/support/net/piecemeal_server.h"
#include "tests/support/processor_time.h"
#include "tests/support/xml_input_limit_shapes.h"

namespace {

using feed_test::text;
using testsupport::iconvFromUTF8;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;
using testsupport::PiecemealServer;

// What an owner heard, shared with the test so it outlives the owner.
struct Heard {
    // The callback names, in the order they arrived.
    std::vector<std::string> events;
    // Lets a test wait until a given number of body bytes has been received before moving the
    // manual clock.
    std::vector<float> doneAtLoading;  // feedDone at each loading callback
    std::shared_ptr<Feed> feed;
    // Cleared by any callback that runs off the main thread, and never set again.
    bool allOnMainThread = true;

    bool has(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
    // A download ends in exactly one of these two callbacks, so tests wait on either.
    bool ended() const { return has("done") || has("error"); }
    std::size_t count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }
};

// An owner that records each callback into a shared Heard. The test keeps the Heard, so the owner
// can be dropped, as the gone-owner test does, while the record survives.
class RecordingOwner : public FeedParserDelegate {
public:
    explicit RecordingOwner(std::shared_ptr<Heard> heard) : heard_(std::move(heard)) {}

    void feedParserStartedCallback(const std::shared_ptr<FeedParser>&) override { note("started"); }
    void feedParserLoadingCallback(const std::shared_ptr<FeedParser>& parser) override {
        heard_->doneAtLoading.push_back(parser->feedDone());
        note("loading");
    }
    void feedParserProcessingCallback(const std::shared_ptr<FeedParser>&) override { note("processing"); }
    void feedParserIncrementProcessingProgress() override { note("progress"); }
    void feedParserDoneCallback(const std::shared_ptr<Feed>& feed) override {
        heard_->feed = feed;
        note("done");
    }
    void feedParserDidEndWithError(const std::string& reason) override { note("error"); }

private:
    // The thread is checked before recording, so a callback from a worker marks the whole run.
    void note(const char* event) {
        if (!platform::RunLoop::isMainThread()) heard_->allOnMainThread = false;
        heard_->events.push_back(event);
    }
    std::shared_ptr<Heard> heard_;
};

// Each item's title is "story i", which the stall tests search for to cut the body at an item
// boundary.
std::string feedWithItems(int count) {
    std::string items;
    for (int i = 0; i < count; ++i)
        items += "<item><title>story " + std::to_string(i) + "</title><link>http://127.0.0.1/s/" + std::to_string(i) +
                 "</link></item>\n";
    return feed_test::rss(items);
}

// The head of a feed response of `contentLength` bytes, for a PiecemealServer to send.
std::string feedHead(std::size_t contentLength) {
    // The head gives the full Content-Length, so the parser knows the total from the head while
    // the body arrives in separate sends. Connection: close ends the reply with the socket.
    return "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: " +
           std::to_string(contentLength) + "\r\nConnection: close\r\n\r\n";
}

class FeedDownloadTest : public app_test::AppTest {
protected:
    // Waiting up to 30 s for an empty queue here keeps a slow download from taking a slot in the
    // next test's two-wide queue.
    void TearDown() override {
        // Every download of a test ends within it, so the next test has the whole queue.
        EXPECT_TRUE(main.runUntil([] { return FeedParser::feedQueue().operationCount() == 0; }, 30));
        AppTest::TearDown();
    }

    // A new owner is made for each start and records into whatever Heard the fixture holds, so
    // tests reset `heard` before starting to get a clean record.
    std::shared_ptr<FeedParser> start(const std::string& url) {
        owner = std::make_shared<RecordingOwner>(heard);
        auto parser = FeedParser::createWithURLId(url, owner);
        parser->parse();
        return parser;
    }
    // Callbacks reach the owner on the main run loop, so the test runs that loop while it waits
    // instead of sleeping.
    bool waitUntilEnded(double seconds = 20) { return main.runUntil([&] { return heard->ended(); }, seconds); }
    // The match on the last loading value is exact: it waits until precisely the bytes sent so far
    // have arrived.
    bool waitForLoadingAt(float bytes) {
        return main.runUntil(
            [&] { return !heard->doneAtLoading.empty() && heard->doneAtLoading.back() == bytes; }, 20);
    }

    platform::RunLoop& main = platform::RunLoop::main();
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
    std::shared_ptr<RecordingOwner> owner;
};

// The events with runs of "loading" folded into one, for order checks.
std::vector<std::string> folded(const std::vector<std::string>& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
        if (out.empty() || e != "loading" || out.back() != "loading") out.push_back(e);
    return out;
}

TEST_F(FeedDownloadTest, SendsItsUserAgentAndReportsEveryStageInOrderOnTheMainThread) {
    LoopbackHTTPServer server;
    std::string body = feedWithItems(3);
    server.route("/feed.xml", HTTPServerResponse::text(200, body, "application/rss+xml"));
    auto parser = start(server.url("/feed.xml"));
    ASSERT_TRUE(waitUntilEnded());

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(text(requests[0].header("User-Agent")), "Corvalo Native i-Phone App Feed Reader 1.0");

    // There is one progress event per item; the feed has three.
    std::vector<std::string> expected{"started", "loading", "processing", "progress", "progress", "progress", "done"};
    EXPECT_EQ(folded(heard->events), expected);
    EXPECT_GE(heard->count("loading"), 2u);  // the response, then the data
    EXPECT_TRUE(heard->allOnMainThread);
    ASSERT_TRUE(heard->feed);
    EXPECT_EQ(heard->feed->entries().size(), 3u);
    // feedTotal comes from the reply's length and feedDone counts received bytes, so after a whole
    // download both equal the body's size.
    EXPECT_EQ(parser->feedTotal(), float(body.size()));
    EXPECT_EQ(parser->feedDone(), float(body.size()));
}

// Blanks and newlines around the address are trimmed and the inner space becomes %20 before the
// request. feedURL reports the escaped form, and that is what the server sees.
TEST_F(FeedDownloadTest, AddressIsTrimmedAndEscapedBeforeTheRequest) {
    LoopbackHTTPServer server;
    server.route("/a%20feed.xml", HTTPServerResponse::text(200, feedWithItems(1)));
    auto parser = start("  \n" + server.url("/a feed.xml") + " \t");
    EXPECT_EQ(parser->feedURL(), server.url("/a%20feed.xml"));
    ASSERT_TRUE(waitUntilEnded());
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/a%20feed.xml");
    EXPECT_TRUE(heard->has("done"));
}

// --- Encodings -----------------------------------------------------------------------------

struct EncodingCase {
    // Used as the test's name suffix.
    const char* name;
    // An empty string writes a declaration with no encoding attribute.
    const char* declaration;  // the XML declaration's encoding, or "" for none
    platform::StringEncoding bytesIn;
    std::string title;        // UTF-8
    // The mark is prefixed to the encoded bytes, so a mark can disagree with both the declaration
    // and the actual encoding, as in the UTF-8 mark before Latin-1 case.
    std::string mark = "";    // bytes before the document (a byte-order mark)
};

class FeedEncodings : public FeedDownloadTest, public ::testing::WithParamInterface<EncodingCase> {};

// The whole document, declaration included, is encoded in the case's encoding. It is served as
// text/xml with no charset, so only the bytes, the mark and the declaration can tell the reader
// the encoding.
TEST_P(FeedEncodings, TitleArrivesAsWritten) {
    const EncodingCase& c = GetParam();
    std::string declaration = std::string("<?xml version=\"1.0\"") +
                              (*c.declaration ? std::string(" encoding=\"") + c.declaration + "\"" : "") + "?>\n";
    std::string document = declaration + "<rss version=\"2.0\"><channel><title>t</title><item><title>" + c.title +
                           "</title></item></channel></rss>";
    auto bytes = platform::encodeString(document, c.bytesIn);
    ASSERT_TRUE(bytes);
    LoopbackHTTPServer server;
    server.route("/enc.xml", HTTPServerResponse::text(200, c.mark + platform::stringFromData(*bytes), "text/xml"));
    start(server.url("/enc.xml"));
    ASSERT_TRUE(waitUntilEnded());
    ASSERT_TRUE(heard->feed);
    ASSERT_EQ(heard->feed->entries().size(), 1u);
    EXPECT_EQ(text(heard->feed->entries()[0]->title()), c.title);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, FeedEncodings,
    ::testing::Values(
        EncodingCase{"UTF8", "UTF-8", platform::StringEncoding::UTF8, "Caf\u00e9 \u0627\u0644\u062e\u0628\u0631"},
        EncodingCase{"Windows1256", "windows-1256", platform::StringEncoding::WindowsCP1256,
                     "\u0627\u0644\u0639\u0631\u0628\u064a\u0629"},
        EncodingCase{"ISOLatin1", "ISO-8859-1", platform::StringEncoding::ISOLatin1, "caf\u00e9 cr\u00e8me"},
        EncodingCase{"UndeclaredLatin1", "", platform::StringEncoding::ISOLatin1, "na\u00efve"},
        EncodingCase{"UTF16", "UTF-16", platform::StringEncoding::UTF16, "Gr\u00fc\u00dfe \u65e5\u672c"},
        EncodingCase{"UTF16BigEndianWithMark", "UTF-16", platform::StringEncoding::UTF16BigEndian,
                     "Gr\u00fc\u00dfe \u65e5\u672c", "\xFE\xFF"},
        EncodingCase{"UTF16BigEndianUnmarked", "UTF-16", platform::StringEncoding::UTF16BigEndian,
                     "Gr\u00fc\u00dfe \u65e5\u672c"},
        EncodingCase{"UTF16LittleEndianUnmarked", "UTF-16", platform::StringEncoding::UTF16LittleEndian,
                     "\u00d8re \u65e5\u672c"},
        EncodingCase{"UTF8MarkBeforeLatin1", "", platform::StringEncoding::ISOLatin1, "na\u00efve", "\xEF\xBB\xBF"},
        // Declared names nobody knows give way to the encoding the bytes read in.
        EncodingCase{"UnknownDeclaredASCII", "x-bogus", platform::StringEncoding::ASCII, "Hello"},
        EncodingCase{"UnknownDeclaredUTF16", "u16", platform::StringEncoding::UTF16, "Hello"},
        EncodingCase{"UnknownDeclaredUTF16BigEndianWithMark", "u16", platform::StringEncoding::UTF16BigEndian, "Hello",
                     "\xFE\xFF"},
        EncodingCase{"UnknownDeclaredUTF16BigEndianUnmarked", "u16", platform::StringEncoding::UTF16BigEndian, "Hello"},
        EncodingCase{"UnknownDeclaredUTF16LittleEndianUnmarked", "u16", platform::StringEncoding::UTF16LittleEndian,
                     "Hello"}),
    [](const auto& info) { return std::string(info.param.name); });

// Feeds in the encodings of the regions they serve, each declared in its document by a web
// label or by a name only XML writers use, and written by iconv from the UTF-8 feed: the feed
// road gives the UTF-8 feed's titles, as feed readers do.
TEST_F(FeedDownloadTest, FeedsInTheirDeclaredEncodingsGiveTheUTF8FeedsTitles) {
    // Each case writes a two-item feed with iconv in one encoding, declares the encoding by the
    // given name, and expects the titles back exactly as written in UTF-8.
    struct Case {
        const char* writtenIn;  // iconv's name
        const char* declared;
        std::vector<std::string> titles;
    };
    const std::vector<Case> cases = {
        {"windows-1251", "windows-1251", {"Новости дня", "Погода в Москве"}},
        {"windows-1252", "windows-1252", {"Caf\u00e9 \u201cCr\u00e8me\u201d \u2013 5 \u20ac", "\u00c6r\u00f8 \u0160ibenik"}},
        {"ISO-8859-2", "ISO-8859-2", {"Zażółć gęślą jaźń", "Příliš žluťoučký kůň"}},
        {"ISO-8859-5", "ISO-8859-5", {"Новости дня", "Съешь ещё этих булок"}},
        {"ISO-8859-7", "ISO-8859-7", {"Ειδήσεις της ημέρας", "Καιρός"}},
        {"KOI8-R", "KOI8-R", {"Новости дня", "Съешь же ещё"}},
        // 表 and ソ end in the byte of a backslash.
        {"SHIFT_JIS", "Shift_JIS", {"今日のニュース", "表示ソフト"}},
        {"EUC-JP", "EUC-JP", {"今日のニュース", "天気予報"}},
        {"EUC-KR", "EUC-KR", {"오늘의 뉴스", "날씨 예보"}},
        {"GB2312", "GB2312", {"今日新闻", "天气预报"}},
        // Four-byte characters, whose second and fourth bytes are ASCII digits.
        {"GB18030", "GB18030", {"今日新闻", "欧元 \u20ac \U00020000"}},
        {"BIG5", "Big5", {"今日新聞", "天氣預報"}},
        {"TIS-620", "TIS-620", {"ข่าววันนี้", "พยากรณ์อากาศ"}},
        {"UTF-32", "UTF-32", {"Gr\u00fc\u00dfe 日本", "Новости \U0001F600"}},
        {"UTF-32BE", "UTF-32", {"Gr\u00fc\u00dfe 日本", "Новости"}},
        {"UTF-32LE", "UTF-32", {"Gr\u00fc\u00dfe 日本", "Новости"}},
        // Names outside the web's table, which XML writers use and converters know.
        {"CP936", "CP936", {"今日新闻", "朱镕基 陶喆"}},
        {"CP949", "CP949", {"오늘의 뉴스", "똠방각하 뷁"}},
        {"CP932", "CP932", {"今日のニュース", "① 表示ソフト"}},
        {"EUC-CN", "EUC-CN", {"今日新闻", "天气预报"}},
        {"LATIN9", "latin9", {"\u20ac 5 \u0152uvre \u0160ibenik", "\u0178 \u017e"}},
        {"IBM855", "IBM855", {"Форумы Template Toolkit", "Новости дня"}},
        {"MACCYRILLIC", "MacCyrillic", {"Форумы Template Toolkit", "Съешь ещё"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writtenIn);
        std::string items;
        for (std::size_t i = 0; i < c.titles.size(); ++i)
            items += "<item><title>" + c.titles[i] + "</title><link>http://127.0.0.1/s/" + std::to_string(i) +
                     "</link></item>\n";
        std::string document = std::string("<?xml version=\"1.0\" encoding=\"") + c.declared +
                               "\"?>\n<rss version=\"2.0\"><channel><title>t</title>\n" + items + "</channel></rss>\n";
        std::optional<std::string> bytes = iconvFromUTF8(document, c.writtenIn);
        ASSERT_TRUE(bytes);
        // This proves the conversion changed the bytes, so a case cannot pass by being read as
        // UTF-8 untouched.
        ASSERT_NE(*bytes, document);
        LoopbackHTTPServer server;
        server.route("/feed.xml", HTTPServerResponse::text(200, *bytes, "application/rss+xml"));
        // A fresh record per case, so the previous case's "done" does not end the wait at once.
        heard = std::make_shared<Heard>();
        start(server.url("/feed.xml"));
        ASSERT_TRUE(waitUntilEnded());
        ASSERT_TRUE(heard->feed);
        std::vector<std::string> titles;
        for (const auto& entry : heard->feed->entries()) titles.push_back(text(entry->title()));
        EXPECT_EQ(titles, c.titles);
    }
}

// The titles of a feed of one item written by the server, read through the feed road.
class FeedLabelsTest : public FeedDownloadTest {
protected:
    // Each call routes a new path on the one server so routes never collide, and returns an empty
    // list when no feed was delivered.
    std::vector<std::string> titlesServed(const std::string& body, const std::string& contentType) {
        std::string path = "/" + std::to_string(++feeds) + ".xml";
        server.route(path, HTTPServerResponse::text(200, body, contentType));
        heard = std::make_shared<Heard>();
        start(server.url(path));
        EXPECT_TRUE(waitUntilEnded());
        std::vector<std::string> titles;
        if (heard->feed)
            for (const auto& entry : heard->feed->entries()) titles.push_back(text(entry->title()));
        return titles;
    }
    static std::string feedOf(const std::string& declaration, const std::string& title) {
        return declaration + "<rss version=\"2.0\"><channel><title>t</title><item><title>" + title +
               "</title><link>http://127.0.0.1/s</link></item></channel></rss>\n";
    }

    LoopbackHTTPServer server;
    int feeds = 0;
};

// Labels read as the web reads them: "GB2312" over GBK, "EUC-KR" over the Korean code page
// of Windows, "ISO-8859-1" over windows-1252, in the declaration or the reply's charset.
TEST_F(FeedLabelsTest, LegacyLabelsReadTheEncodingsTheWebMeansByThem) {
    // Each row is served twice: with the label in the XML declaration, and with no declaration but
    // the label as the reply's charset. Both must show the same text.
    for (const auto& row : testsupport::labelledLegacyTexts()) {
        SCOPED_TRACE(std::string(row.label) + " over " + row.writtenIn);
        auto declared = iconvFromUTF8(
            feedOf("<?xml version=\"1.0\" encoding=\"" + std::string(row.label) + "\"?>\n", row.text), row.writtenIn);
        auto undeclared = iconvFromUTF8(feedOf("<?xml version=\"1.0\"?>\n", row.text), row.writtenIn);
        ASSERT_TRUE(declared && undeclared);
        EXPECT_EQ(titlesServed(*declared, "application/rss+xml"), std::vector<std::string>{row.shown})
            << "named by the declaration";
        EXPECT_EQ(titlesServed(*undeclared, "application/rss+xml; charset=" + std::string(row.label)),
                  std::vector<std::string>{row.shown})
            << "named by the reply";
    }
}

// windows-1252 text under the labels it most often wears, and none: its euro sign, dashes
// and quotes are shown, not C1 controls. A UTF-8 feed with a broken byte stays UTF-8.
TEST_F(FeedLabelsTest, Windows1252TextIsShownWhateverItIsLabelled) {
    // The text uses characters that windows-1252 has and Latin-1 lacks, so reading the bytes as
    // plain Latin-1 would turn them into C1 controls and fail the comparison.
    const std::string text = "Price \u20ac5 \u2026 more \u201cSmart quotes\u201d \u2013 dash";
    auto written = [&](const std::string& declaration) { return *iconvFromUTF8(feedOf(declaration, text), "CP1252"); };
    struct Case {
        const char* what;
        std::string body;
        const char* contentType;
        std::string title;
    };
    // Every windows-1252 body must show the text whatever it claims. In a genuinely UTF-8 document
    // an invalid byte becomes U+FFFD on its own, as does a byte pair that forms no EUC-JP
    // character.
    const Case cases[] = {
        {"labelled ISO-8859-1", written("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"), "text/xml", text},
        {"labelled UTF-8", written("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), "text/xml", text},
        {"unlabelled", written("<?xml version=\"1.0\"?>"), "text/xml", text},
        {"without a declaration", written(""), "text/xml", text},
        {"labelled UTF-8 by its reply", written(""), "text/xml; charset=utf-8", text},
        {"UTF-8 with a broken byte", feedOf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "caf\u00e9 \x93x"),
         "text/xml", "caf\u00e9 \uFFFDx"},
        {"EUC-JP bytes that are no character",
         feedOf("<?xml version=\"1.0\" encoding=\"EUC-JP\"?>", "x\xFFy"), "text/xml", "x\uFFFDy"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titlesServed(c.body, c.contentType), std::vector<std::string>{c.title}) << c.what;
}

// An item of 100,000 attributes whose names start with U+4E3E, whose code unit in UTF-16
// holds a '>' byte: the attribute check, reading the bytes, saw a tag end at every name and
// the worker parsed the tag for minutes. It reads the text converted, and refuses it.
TEST_F(FeedDownloadTest, AUTF16FeedWithACrowdedTagIsRefusedOnItsWorker) {
    std::string item = "<item";
    for (int i = 0; i < 100000; ++i) item += " \u4e3e" + std::to_string(i) + "=\"1\"";
    // UTF-16 makes each U+4E3E name carry a '>' byte in its raw bytes, so the attribute count must
    // be taken from converted text to see one tag.
    auto bytes = platform::encodeString(feed_test::rss(item + "><title>x</title></item>"), platform::StringEncoding::UTF16);
    ASSERT_TRUE(bytes);
    LoopbackHTTPServer server;
    server.route("/crowded.xml", HTTPServerResponse::text(200, platform::stringFromData(*bytes), "text/xml"));
    platform::testing::LogCapture log;
    // Processor time, not wall time, measures how long the work actually ran regardless of
    // scheduling.
    double start = testsupport::processorSeconds();
    this->start(server.url("/crowded.xml"));
    ASSERT_TRUE(waitUntilEnded(120));
    // Under 20 CPU seconds, the refusal came from the attribute limit before a full parse.
    EXPECT_LT(testsupport::processorSeconds() - start, 20.0);  // the worker took minutes
    EXPECT_TRUE(log.contains("feed refused: A tag holds more than 512 attributes")) << ::testing::PrintToString(log.lines());
    EXPECT_FALSE(heard->feed && !heard->feed->entries().empty());
}

// A feed of 400,000 new attribute names, four to an item: libxml2 slows with the square of
// a document's distinct names, and the worker read it for 5 to 7 s of the optimised build
// (the sanitized one, far longer). And one that keeps 10,000 namespace declarations in
// scope around 20,000 prefixed elements, each looked for through all of them. Each is
// refused as a crowded feed is: the owner hears of an error, nothing is kept.
TEST_F(FeedDownloadTest, FeedsThatWouldHoldTheWorkerForSecondsAreRefusedOnIt) {
    // 100,000 items, each with four attribute names never used before (a0 … a399999), so the
    // document's distinct names grow without bound.
    std::string names;
    for (int i = 0; i < 400000; i += 4) {
        names += "<item";
        for (int k = i; k < i + 4; ++k) names += " a" + std::to_string(k) + "=\"\"";
        names += "><title>x</title></item>\n";
    }
    struct Case {
        const char* what;
        std::string feed;
        const char* refusal;
    };
    // Each case has its own expected refusal line, which names the limit that was hit.
    const Case cases[] = {
        {"distinct names", feed_test::rss(names), "feed refused: The document holds more than 50000 distinct names"},
        {"namespaces in scope", testsupport::nestedNamespaces(100, 100, 20000),
         "feed refused: More than 64 namespace declarations in scope"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        heard = std::make_shared<Heard>();
        LoopbackHTTPServer server;
        server.route("/feed.xml", HTTPServerResponse::text(200, c.feed, "application/rss+xml"));
        platform::testing::LogCapture log;
        double start = testsupport::processorSeconds();
        this->start(server.url("/feed.xml"));
        ASSERT_TRUE(waitUntilEnded(120));
        // The tighter 5 s limit shows both refusals happen early in the read.
        EXPECT_LT(testsupport::processorSeconds() - start, 5.0);
        EXPECT_TRUE(heard->has("error"));
        EXPECT_TRUE(log.contains(c.refusal)) << ::testing::PrintToString(log.lines());
        EXPECT_FALSE(heard->feed);
    }
}

// A feed of a real size written as real ones are: the namespaces of the common extensions,
// HTML with its tags and attributes in CDATA and escaped in descriptions, entity and
// character references, addresses with escapes and queries. It reads.
TEST_F(FeedDownloadTest, ALargeFeedWithTheNamesRealFeedsUseReads) {
    // The namespaces are passed to the rss helper so they are declared once at the root, as real
    // feeds declare them.
    const std::string namespaces =
        " xmlns:content=\"http://purl.org/rss/1.0/modules/content/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
        " xmlns:media=\"http://search.yahoo.com/mrss/\" xmlns:atom=\"http://www.w3.org/2005/Atom\""
        " xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\" xmlns:sy=\"http://purl.org/rss/1.0/modules/syndication/\""
        " xmlns:slash=\"http://purl.org/rss/1.0/modules/slash/\" xmlns:wfw=\"http://wellformedweb.org/CommentAPI/\""
        " xmlns:georss=\"http://www.georss.org/georss\" xmlns:feedburner=\"http://rssnamespace.org/feedburner/ext/1.0\"";
    std::string items;
    const int kItems = 5000;
    for (int i = 0; i < kItems; ++i) {
        std::string n = std::to_string(i);
        items += "<item>\n<title>Story " + n + " &amp; more &#8217;s</title>\n"
                 "<link>http://127.0.0.1/news/2026/12/story-" + n + "?utm_source=feed&amp;utm_medium=rss&amp;id=" + n +
                 "</link>\n<guid isPermaLink=\"false\">urn:story:" + n + "</guid>\n"
                 "<pubDate>Mon, 14 Dec 2026 10:" + std::to_string(10 + i % 50) + ":00 +0000</pubDate>\n"
                 "<dc:creator><![CDATA[Writer " + std::to_string(i % 40) + "]]></dc:creator>\n"
                 "<category><![CDATA[Topic " + std::to_string(i % 30) + "]]></category>\n"
                 "<description>&lt;p class=&quot;lead&quot;&gt;Lead of story " + n + "&amp;nbsp;&lt;/p&gt;</description>\n"
                 "<content:encoded><![CDATA[<p class=\"body\" data-story=\"" + n + "\">Text of story " + n +
                 " <a href=\"http://127.0.0.1/a%20b/" + n + "?x=1&y=" + n + "\" rel=\"nofollow\">more</a>"
                 " <img src=\"http://127.0.0.1/i/" + n + ".jpg\" alt=\"Picture " + n + "\" width=\"640\" height=\"480\"/>"
                 "</p><p>50% of it &mdash; it's <em>all</em> here.</p>]]></content:encoded>\n"
                 "<media:content url=\"http://127.0.0.1/m/" + n + ".mp4\" type=\"video/mp4\" medium=\"video\"/>\n"
                 "<slash:comments>" + std::to_string(i % 100) + "</slash:comments>\n"
                 "<wfw:commentRss>http://127.0.0.1/news/story-" + n + "/feed/</wfw:commentRss>\n</item>\n";
    }
    std::string body = feed_test::rss(items, "<link>http://127.0.0.1/</link><atom:link href=\"http://127.0.0.1/feed\" rel=\"self\"/>"
                                             "<sy:updatePeriod>hourly</sy:updatePeriod><itunes:explicit>no</itunes:explicit>",
                                      namespaces);
    // The body must exceed 4 MiB (4 << 20 = 4,194,304 bytes) to count as large.
    ASSERT_GT(body.size(), std::size_t(4) << 20);
    LoopbackHTTPServer server;
    server.route("/feed.xml", HTTPServerResponse::text(200, body, "application/rss+xml"));
    this->start(server.url("/feed.xml"));
    ASSERT_TRUE(waitUntilEnded(120));
    ASSERT_TRUE(heard->has("done"));
    ASSERT_TRUE(heard->feed);
    // The feed keeps its first hundred, as it keeps them of any feed.
    ASSERT_EQ(heard->feed->entries().size(), 100u);
    // Both the entity and the character reference are decoded: &amp; becomes & and &#8217; becomes
    // U+2019.
    EXPECT_EQ(text(heard->feed->entries()[99]->title()), "Story 99 & more \u2019s");
}

// --- Silence, stalls and slow servers ----------------------------------------------------

TEST_F(FeedDownloadTest, StallOfTwentySecondsParsesWhatArrivedOnce) {
    // The manual clock drives the feed's timers, so only advance() moves them and the 20 s stall
    // takes no real time.
    platform::testing::ManualClock clock;
    PiecemealServer server;
    std::string whole = feedWithItems(5);
    // The cut falls at the start of the fourth item, so items 0 to 2 are complete in what is sent.
    std::string part = whole.substr(0, whole.find("<item><title>story 3"));
    auto parser = start(server.url("/slow"));
    ASSERT_TRUE(server.waitForRequests(1));
    server.send(feedHead(whole.size()) + part);
    // Waiting for these bytes to arrive makes the 20 s count from the last data received.
    ASSERT_TRUE(waitForLoadingAt(float(part.size())));

    // 19.5 s after the last data nothing has happened; the next 0.5 s reaches 20 s and fires the
    // timer.
    clock.advance(19.5);
    EXPECT_FALSE(heard->has("processing"));
    clock.advance(0.5);
    // The timer fired on the main run loop: processing and the callbacks ran right there.
    ASSERT_TRUE(heard->has("done"));
    // The partial body is parsed exactly once, with no second pass.
    EXPECT_EQ(heard->count("processing"), 1u);
    ASSERT_TRUE(heard->feed);
    EXPECT_EQ(heard->feed->entries().size(), 3u);

    // The rest arriving now is too late: the connection is gone and nothing is parsed twice.
    server.send(whole.substr(part.size()));
    // Once the queue is empty the worker has left. The zero-length run below gives the main loop
    // one pass, so any late callback would show in the counts.
    ASSERT_TRUE(main.runUntil([] { return FeedParser::feedQueue().operationCount() == 0; }, 20));
    main.runUntil([] { return false; }, 0);
    EXPECT_EQ(heard->count("processing"), 1u);
    EXPECT_EQ(heard->count("done"), 1u);
    EXPECT_FALSE(heard->has("error"));
    EXPECT_TRUE(heard->allOnMainThread);
}

TEST_F(FeedDownloadTest, StallInsideAnItemKeepsOnlyTheCompleteOnes) {
    platform::testing::ManualClock clock;
    PiecemealServer server;
    std::string whole = feedWithItems(5);
    // The body ends inside the fourth item's title; only the three complete items become entries.
    std::string part = whole.substr(0, whole.find("story 3") + 5);  // "<item><title>sto"
    start(server.url("/slow"));
    ASSERT_TRUE(server.waitForRequests(1));
    server.send(feedHead(whole.size()) + part);
    ASSERT_TRUE(waitForLoadingAt(float(part.size())));
    clock.advance(20);
    ASSERT_TRUE(heard->has("done"));
    ASSERT_TRUE(heard->feed);
    ASSERT_EQ(heard->feed->entries().size(), 3u);
    // Every kept entry has its link, so none is a half-read item that lost its later fields.
    for (const auto& entry : heard->feed->entries()) EXPECT_FALSE(entry->links().empty()) << text(entry->title());
}

TEST_F(FeedDownloadTest, ServerThatNeverAnswersEndsInTheErrorCallbackAfterTwentySeconds) {
    platform::testing::ManualClock clock;
    PiecemealServer server;
    start(server.url("/silent"));
    ASSERT_TRUE(server.waitForRequests(1));
    // Waiting for "started" first ensures the clock moves only after the download has begun.
    main.runUntil([&] { return heard->has("started"); }, 5);
    // Nothing ends at 19.9 s; the last 0.1 s reaches the 20 s cut.
    clock.advance(19.9);
    EXPECT_FALSE(heard->ended());
    clock.advance(0.1);
    ASSERT_TRUE(heard->ended());
    // With no bytes received, the cut still reports processing, then error.
    EXPECT_EQ(heard->events, (std::vector<std::string>{"started", "processing", "error"}));
}

// The main thread is held right after the timer ends the download, until the worker has
// left: a clean-up that waited for the worker's next pass would never run.
TEST_F(FeedDownloadTest, AFeedThatAnswersAfterTheCutLeavesNoConnectionInFlight) {
    platform::testing::ManualClock clock;
    // The baseline is the number of loads already in flight, so the checks count only this
    // download's connection.
    const std::size_t before = platform::URLConnection::loadsInFlight();
    PiecemealServer server;
    start(server.url("/late"));
    ASSERT_TRUE(server.waitForRequests(1));
    main.runUntil([&] { return heard->has("started"); }, 5);
    EXPECT_EQ(platform::URLConnection::loadsInFlight(), before + 1);

    bool workerLeft = false;
    // The hook runs when the timer ends the download. It holds the thread for up to 30,000
    // one-millisecond sleeps (30 s) until the feed queue is empty, and records whether that
    // happened.
    FeedParser::setTimerEndHookForTesting([&] {
        for (int i = 0; i < 30'000 && !workerLeft; ++i) {
            workerLeft = FeedParser::feedQueue().operationCount() == 0;
            if (!workerLeft) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    clock.advance(20);
    // The hook is cleared so it cannot run in a later download.
    FeedParser::setTimerEndHookForTesting({});
    EXPECT_TRUE(workerLeft);
    ASSERT_TRUE(heard->ended());

    // The server answers only after the cut; the count of loads must still return to the baseline,
    // and the owner hears nothing more.
    server.send(feedHead(feedWithItems(2).size()) + feedWithItems(2));  // the late answer
    EXPECT_TRUE(main.runUntil([&] { return platform::URLConnection::loadsInFlight() == before; }, 20))
        << platform::URLConnection::loadsInFlight() - before << " connection(s) left in flight";
    EXPECT_EQ(heard->events, (std::vector<std::string>{"started", "processing", "error"}));
}

TEST_F(FeedDownloadTest, HealthyDownloadTrickledOverFifteenSecondsArrivesWhole) {
    platform::testing::ManualClock clock;
    PiecemealServer server;
    std::string whole = feedWithItems(8);
    auto parser = start(server.url("/trickle"));
    ASSERT_TRUE(server.waitForRequests(1));
    server.send(feedHead(whole.size()));
    std::size_t sent = 0;
    // Adding 1 makes four pieces cover the body. For example, a 1000-byte body gives pieces of
    // 251, 251, 251 and 247 bytes.
    const std::size_t piece = whole.size() / 4 + 1;
    for (int i = 0; i < 4; ++i) {
        std::string next = whole.substr(sent, piece);
        sent += next.size();
        server.send(next);
        // After the last piece there is nothing left to wait for, so the loop stops without moving
        // the clock.
        if (sent == whole.size()) break;
        ASSERT_TRUE(waitForLoadingAt(float(sent)));
        // Each advance comes right after data arrived, so the silence never reaches 20 s and the
        // download must not end.
        clock.advance(5);  // 15 s in all: past the old 10-second cut, never 20 s of silence
        EXPECT_FALSE(heard->ended());
    }
    ASSERT_TRUE(waitUntilEnded());
    ASSERT_TRUE(heard->has("done"));
    ASSERT_TRUE(heard->feed);
    EXPECT_EQ(heard->feed->entries().size(), 8u);
    EXPECT_EQ(parser->feedDone(), float(whole.size()));
}

// --- Failures ------------------------------------------------------------------------------

TEST_F(FeedDownloadTest, ErrorPagesTakeTheErrorPathAndHideTheActivityIndicator) {
    // A 404 page and a 500 whose body is a valid feed both end in error with no processing, so the
    // status decides and the body is never read.
    LoopbackHTTPServer server;
    server.route("/missing", HTTPServerResponse::text(404, "<html><body>Not here</body></html>", "text/html"));
    server.route("/broken", HTTPServerResponse::text(500, feedWithItems(2), "application/rss+xml"));
    for (const char* path : {"/missing", "/broken"}) {
        SCOPED_TRACE(path);
        heard = std::make_shared<Heard>();
        // The indicator is shown first so the test can see the failing download hide it.
        platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(true);
        start(server.url(path));
        ASSERT_TRUE(waitUntilEnded());
        EXPECT_EQ(heard->events, (std::vector<std::string>{"started", "error"}));
        EXPECT_FALSE(platform::Application::sharedApplication()->isNetworkActivityIndicatorVisible());
    }
}

// A 200 reply that holds no feed is processed and then ends in error. A valid feed with no items
// ends in done with zero entries.
TEST_F(FeedDownloadTest, BodyWithoutAFeedIsAnErrorAndAnEmptyFeedIsNot) {
    LoopbackHTTPServer server;
    server.route("/junk", HTTPServerResponse::text(200, "Service temporarily unavailable", "text/plain"));
    server.route("/login", HTTPServerResponse::text(200,
                                                     "<!DOCTYPE html><HTML><head><title>Sign in</title></head><body>"
                                                     "<form method=\"post\"><input name=\"user\"></form></body></HTML>",
                                                     "text/html"));
    server.route("/empty", HTTPServerResponse::text(200, feed_test::rss(""), "application/rss+xml"));

    for (const char* path : {"/junk", "/login"}) {
        SCOPED_TRACE(path);
        heard = std::make_shared<Heard>();
        start(server.url(path));
        ASSERT_TRUE(waitUntilEnded());
        EXPECT_TRUE(heard->has("processing"));
        EXPECT_TRUE(heard->has("error"));
        EXPECT_FALSE(heard->has("done"));
    }

    heard = std::make_shared<Heard>();
    start(server.url("/empty"));
    ASSERT_TRUE(waitUntilEnded());
    ASSERT_TRUE(heard->has("done"));
    ASSERT_TRUE(heard->feed);
    EXPECT_TRUE(heard->feed->entries().empty());
}

// A reply the server resets partway through ends in error without processing; unlike the stall
// cut, the bytes received are not parsed.
TEST_F(FeedDownloadTest, ConnectionResetIsAnError) {
    LoopbackHTTPServer server;
    auto response = HTTPServerResponse::text(200, feedWithItems(40), "application/rss+xml");
    response.resetAfter = 600;
    server.route("/reset", response);
    start(server.url("/reset"));
    ASSERT_TRUE(waitUntilEnded());
    EXPECT_TRUE(heard->has("error"));
    EXPECT_FALSE(heard->has("processing"));
    EXPECT_FALSE(heard->has("done"));
}

TEST_F(FeedDownloadTest, RefusedConnectionIsAnError) {
    // The port belonged to a server closed at the end of the block below, so the connection to it
    // is refused.
    int port;
    {
        LoopbackHTTPServer closed;
        port = closed.port();
    }
    start("http://127.0.0.1:" + std::to_string(port) + "/gone");
    ASSERT_TRUE(waitUntilEnded());
    EXPECT_EQ(heard->events, (std::vector<std::string>{"started", "error"}));
}

// A body past the feed's download limit, whole, endless or announced: the download stops
// at the limit (or at the announcement) and ends in the error callback with a log line;
// nothing past the limit is kept.
TEST_F(FeedDownloadTest, BodyPastTheDownloadLimitEndsInTheErrorCallback) {
    constexpr std::size_t kLimit = FeedParser::kDownloadLimitBytes;
    auto whole = HTTPServerResponse::text(200, "");
    // The title alone is kLimit bytes, so the document is past the limit. Chunked framing in 256
    // KiB chunks (262,144 bytes) means no length is announced, and the limit must be hit while
    // counting bytes.
    whole.sharedBody = std::make_shared<const std::string>(feed_test::rss("<title>" + std::string(kLimit, 't') + "</title>"));
    whole.framing = HTTPServerResponse::Framing::Chunked;
    whole.chunkSize = 256 << 10;
    LoopbackHTTPServer server;
    server.route("/whole", whole);
    server.route("/endless", endlessReply(kLimit).response);
    server.route("/announced", announcedReply().response);
    for (const char* path : {"/whole", "/endless", "/announced"}) {
        SCOPED_TRACE(path);
        heard = std::make_shared<Heard>();
        platform::testing::LogCapture log;
        auto parser = start(server.url(path));
        ASSERT_TRUE(waitUntilEnded());
        EXPECT_TRUE(heard->has("error"));
        EXPECT_FALSE(heard->has("processing"));
        // What was kept never exceeds the limit, whichever way the body was too large.
        EXPECT_LE(parser->itemsData().size(), kLimit);
        EXPECT_TRUE(log.contains("feed body past the 16 MB limit, download stopped: " + server.url(path)));
    }
    server.releaseStalls();
}

// --- Owners and the queue ------------------------------------------------------------------

TEST_F(FeedDownloadTest, OwnerThatIsGoneHearsNothingAndTheDownloadStillEnds) {
    LoopbackHTTPServer server;
    server.route("/feed.xml", HTTPServerResponse::text(200, feedWithItems(3)));
    platform::testing::LogCapture log;
    start(server.url("/feed.xml"));
    // With the owner gone, no callback reaches the Heard, yet the parse still runs to its end, as
    // the log line shows.
    owner.reset();  // the screen goes before the main run loop ever runs again
    ASSERT_TRUE(main.runUntil([] { return FeedParser::feedQueue().operationCount() == 0; }, 20));
    // One more pass of the main loop, so a callback still queued would appear in the events.
    main.runUntil([] { return false; }, 0);
    EXPECT_TRUE(heard->events.empty());
    EXPECT_TRUE(log.contains("feed parsed 3 items"));
}

// The feed queue runs two downloads at a time. The third starts only when one of the first two
// ends, and only then does its server see a request.
TEST_F(FeedDownloadTest, TwoDownloadsRunAtOnceAndAThirdWaits) {
    platform::testing::ManualClock clock;  // no inactivity timer fires while the servers hold
    PiecemealServer first, second;         // answer only when told
    LoopbackHTTPServer third;
    third.route("/c", HTTPServerResponse::text(200, feedWithItems(2)));

    std::vector<std::shared_ptr<Heard>> heards;
    std::vector<std::shared_ptr<RecordingOwner>> owners;
    // The first two servers hold their replies, keeping two downloads busy, while the third's
    // server would answer at once if asked.
    for (const std::string& url : {first.url("/a"), second.url("/b"), third.url("/c")}) {
        heards.push_back(std::make_shared<Heard>());
        owners.push_back(std::make_shared<RecordingOwner>(heards.back()));
        FeedParser::createWithURLId(url, owners.back())->parse();
    }
    ASSERT_TRUE(first.waitForRequests(1));
    ASSERT_TRUE(second.waitForRequests(1));
    // Operations are listed in the order they were added: the first two are running and the third
    // is still queued.
    auto operations = FeedParser::feedQueue().operations();
    ASSERT_EQ(operations.size(), 3u);
    EXPECT_TRUE(operations[0]->isExecuting());
    EXPECT_TRUE(operations[1]->isExecuting());
    EXPECT_FALSE(operations[2]->isExecuting());
    EXPECT_EQ(third.requestCount(), 0u);

    std::string body = feedWithItems(1);
    first.send(feedHead(body.size()) + body);
    // Once the first download ends, the third takes its slot and finishes while the second is
    // still held.
    ASSERT_TRUE(main.runUntil([&] { return heards[0]->ended() && heards[2]->ended(); }, 20));
    EXPECT_FALSE(heards[1]->ended());
    second.send(feedHead(body.size()) + body);
    ASSERT_TRUE(main.runUntil([&] { return heards[1]->ended(); }, 20));
    for (const auto& h : heards) EXPECT_TRUE(h->has("done"));
    EXPECT_EQ(heards[2]->feed->entries().size(), 2u);
    EXPECT_EQ(third.requestCount(), 1u);
}

}  // namespace
