#include <gtest/gtest.h>
#include <libxml/dict.h>
#include <libxml/tree.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/foundation/string_encoding.h"
#include "platform/foundation/url.h"
#include "platform/foundation/markup_attribute_scan.h"
#include "platform/foundation/xml_input_limits.h"
#include "platform/foundation/xml_name_census.h"
#include "src/formats/xml_document.h"
#include "tests/support/xml_input_limit_shapes.h"
#include "tests/support/net/loopback_http_server.h"
#include "xml_fixtures.h"

namespace {

TEST(XMLDocument, EmptyDataFailsWithCodeMinusOne) {
    platform::Error error(std::string("stale"), 5);
    EXPECT_EQ(CXMLDocument::createWithDataOptions(platform::Data{}, 0, &error), nullptr);
    EXPECT_EQ(error, platform::Error(kCXMLErrorDomain, -1));
}

TEST(XMLDocument, DamagedDocumentYieldsWhatCanBeRecovered) {
    platform::Error error(std::string("stale"), 5);
    auto doc = CXMLDocument::createWithDataOptions(platform::dataFromString("<rss><item><title>a</title><item>b"), 0, &error);
    ASSERT_TRUE(doc);
    EXPECT_FALSE(error.isSet());
    EXPECT_EQ(doc->rootElement()->name(), "rss");
    EXPECT_EQ(doc->nodesForXPath("//item").size(), 2u);
}

TEST(XMLDocument, DocumentWithoutRootElement) {
    auto doc = CXMLDocument::createWithDataOptions(platform::dataFromString("<?xml version='1.0'?><!-- only -->"), 0);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->rootElement(), nullptr);
    EXPECT_EQ(CXMLDocument::document()->rootElement(), nullptr);
}

TEST(XMLDocument, BytesAreReadInTheGivenEncoding) {
    platform::Data latin1 = {'<', 'r', '>', 'c', 'a', 'f', 0xE9, '<', '/', 'r', '>'};
    auto doc = CXMLDocument::createWithDataEncodingOptions(latin1, platform::StringEncoding::ISOLatin1, 0);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->rootElement()->stringValue(), "caf\xC3\xA9");

    auto arabic = platform::encodeString("<r>\xD8\xB3</r>", platform::StringEncoding::WindowsCP1256);
    ASSERT_TRUE(arabic);
    doc = CXMLDocument::createWithDataEncodingOptions(*arabic, platform::StringEncoding::WindowsCP1256, 0);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->rootElement()->stringValue(), "\xD8\xB3");

    auto utf16 = platform::encodeString("<r>\xE2\x82\xAC</r>", platform::StringEncoding::UTF16);
    ASSERT_TRUE(utf16);
    doc = CXMLDocument::createWithDataEncodingOptions(*utf16, platform::StringEncoding::UTF16, 0);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->rootElement()->stringValue(), "\xE2\x82\xAC");
}

// The encoding the caller gives wins over a declared name nobody knows, in every UTF-16
// layout the feed chain reads.
TEST(XMLDocument, AnUnknownDeclaredEncodingGivesWayToTheGivenOne) {
    auto feed = [](const char* declared) {
        return std::string("<?xml version=\"1.0\" encoding=\"") + declared +
               "\"?><rss><channel><item><title>Hello</title></item></channel></rss>";
    };
    auto utf16 = [&](bool bigEndian, bool mark) {
        std::string text = feed("u16"), bytes = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
        for (char c : text) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        return platform::dataFromString(bytes);
    };
    struct Case {
        const char* name;
        platform::Data bytes;
        platform::StringEncoding encoding;
    } cases[] = {
        {"x-bogus", platform::dataFromString(feed("x-bogus")), platform::StringEncoding::UTF8},
        {"u16 LE with mark", utf16(false, true), platform::StringEncoding::UTF16},
        {"u16 LE", utf16(false, false), platform::StringEncoding::UTF16},
        {"u16 BE with mark", utf16(true, true), platform::StringEncoding::UTF16},
        {"u16 BE", utf16(true, false), platform::StringEncoding::UTF16},
    };
    for (const auto& c : cases) {
        auto doc = CXMLDocument::createWithDataEncodingOptions(c.bytes, c.encoding, 0);
        ASSERT_TRUE(doc && doc->rootElement()) << c.name;
        EXPECT_EQ(doc->rootElement()->XMLString(), "<rss><channel><item><title>Hello</title></item></channel></rss>") << c.name;
    }
}

TEST(XMLDocument, StringsParseStrictlyWithCodeOne) {
    platform::Error error;
    auto doc = CXMLDocument::createWithXMLStringOptions("<r><a>x</a></r>", 0, &error);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->XMLString(), "<r><a>x</a></r>");
    EXPECT_EQ(CXMLDocument::createWithXMLStringOptions("<r><a>x</r>", 0, &error), nullptr);
    EXPECT_EQ(error, platform::Error(kCXMLErrorDomain, 1));
    EXPECT_EQ(CXMLDocument::createWithXMLStringOptions("", 0, &error), nullptr);
    EXPECT_EQ(error, platform::Error(kCXMLErrorDomain, 1));
}

TEST(XMLDocument, ExternalEntitiesAreNeverLoaded) {
    std::string secret = (std::filesystem::temp_directory_path() / "varnex_xml_secret.txt").string();
    std::ofstream(secret) << "SECRET";
    std::string xml = "<!DOCTYPE r [<!ENTITY s SYSTEM 'file://" + secret + "'>]><r>&s;</r>";
    auto doc = parseXML(xml);
    auto strict = CXMLDocument::createWithXMLStringOptions(xml, 0);
    std::remove(secret.c_str());
    for (const auto& d : {doc, strict}) {
        if (!d || !d->rootElement()) continue;
        EXPECT_EQ(d->rootElement()->stringValue().value_or("").find("SECRET"), std::string::npos);
        EXPECT_EQ(platform::stringFromData(d->XMLData()).find("SECRET"), std::string::npos);
    }
}

// The document keeps entity references and substitutes them when text is read, so what the
// whole document would substitute is measured at parsing: past the bound (over all its
// references, however arranged) it is refused, in both parsers.
TEST(XMLDocument, DocumentsWhoseEntitySubstitutionPassesTheBoundAreRefused) {
    for (const auto& shape : testsupport::entityShapes("<r>", "</r>")) {
        SCOPED_TRACE(shape.name);
        platform::Error error, stringError;
        auto doc = CXMLDocument::createWithDataOptions(platform::dataFromString(shape.document), 0, &error);
        auto strict = CXMLDocument::createWithXMLStringOptions(shape.document, 0, &stringError);
        if (!shape.refused) {
            ASSERT_TRUE(doc && strict);
            EXPECT_EQ(doc->rootElement()->stringValue().value_or("").size(), shape.substituted);
            continue;
        }
        EXPECT_FALSE(doc);
        EXPECT_FALSE(strict);
        for (const auto& e : {error, stringError}) {
            EXPECT_EQ(e.domain, kCXMLErrorDomain);
            EXPECT_EQ(e.code, platform::kXMLEntitySubstitutionError);
        }
    }
}

TEST(XMLDocument, DocumentsWithATagOfTooManyAttributesAreRefusedUnparsed) {
    for (std::size_t count : {platform::kMostAttributesInOneTag, platform::kMostAttributesInOneTag + 1}) {
        SCOPED_TRACE(count);
        std::string xml = "<r>" + testsupport::tagWithAttributes("entry", count) + "/></r>";
        platform::Error error, stringError;
        auto doc = CXMLDocument::createWithDataOptions(platform::dataFromString(xml), 0, &error);
        auto strict = CXMLDocument::createWithXMLStringOptions(xml, 0, &stringError);
        bool refused = count > platform::kMostAttributesInOneTag;
        EXPECT_EQ(!doc, refused);
        EXPECT_EQ(!strict, refused);
        if (!refused) continue;
        for (const auto& e : {error, stringError}) EXPECT_EQ(e.code, platform::kXMLTooManyAttributesError);
        // UTF-16 text, whose code units may hold any byte, is looked at whole too.
        auto wide = platform::encodeString(xml, platform::StringEncoding::UTF16LittleEndian);
        ASSERT_TRUE(wide);
        platform::Error wideError;
        EXPECT_FALSE(CXMLDocument::createWithDataEncodingOptions(*wide, platform::StringEncoding::UTF16LittleEndian, 0,
                                                                 &wideError));
        EXPECT_EQ(wideError.code, platform::kXMLTooManyAttributesError);
    }
}

// libxml2 slows with the square of a document's distinct names, whatever kind they are: a
// document of more than any real one holds is refused, before libxml2 reads it or soon after
// it keeps a few thousand; one of many, well inside the bound, reads.
TEST(XMLDocument, DocumentsOfTooManyDistinctNamesAreRefused) {
    for (std::size_t count : {std::size_t(10000), platform::kMostDistinctXMLNames + 1000}) {
        bool refused = count > platform::kMostDistinctXMLNames;
        for (const auto& shape : testsupport::distinctNameShapes(count, "<r>", "</r>")) {
            SCOPED_TRACE(std::string(shape.name) + " " + std::to_string(count));
            platform::Error error, stringError;
            auto doc = CXMLDocument::createWithDataOptions(platform::dataFromString(shape.document), 0, &error);
            EXPECT_EQ(!doc, refused) << error.description();
            if (!refused) continue;
            EXPECT_FALSE(CXMLDocument::createWithXMLStringOptions(shape.document, 0, &stringError));
            for (const auto& e : {error, stringError}) {
                EXPECT_EQ(e.domain, kCXMLErrorDomain);
                EXPECT_EQ(e.code, platform::kXMLTooManyNamesError);
            }
        }
    }
}

// The census that bounds names is taken only when libxml2 keeps many, so real documents never
// pay for it: markup in text that libxml2 reads as text (here in CDATA sections, where a
// looser reading would find names) costs nothing and is read, however much there is.
TEST(XMLDocument, NamesLibxml2DoesNotKeepAreNotCounted) {
    std::string xml = "<r>";
    for (std::size_t i = 0; i <= platform::kMostDistinctXMLNames; ++i)
        xml += "<d><![CDATA[<p" + std::to_string(i) + ">]]></d>";
    xml += "</r>";
    platform::Error error;
    auto doc = CXMLDocument::createWithDataOptions(platform::dataFromString(xml), 0, &error);
    ASSERT_TRUE(doc) << error.description();
    EXPECT_EQ(doc->rootElement()->childCount(), platform::kMostDistinctXMLNames + 1);
}

// The bound on names holds only if nothing else goes into libxml2's dictionary: the tree
// keeps its own copies, so distinct short texts, short values and runs of blanks, which a
// tree sharing the dictionary would add to it, are not there, and the dictionary holds no
// more than the census counts.
TEST(XMLDocument, ShortTextsValuesAndBlanksStayOutOfLibxml2sDictionary) {
    const std::string_view letters = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    auto shortText = [&](std::size_t i) {
        return std::string{letters[i % 62], letters[i / 62 % 62], letters[i / 3844 % 62]};
    };
    auto blanks = [](std::size_t i) {
        std::string run = " ";
        for (; i; i /= 2) run += i % 2 ? '\t' : ' ';
        return run;
    };
    std::string texts = "<r>", values = "<r>", blankRuns = "<r>";
    for (std::size_t i = 0; i < 2000; ++i) {
        texts += "<t>" + shortText(i) + "</t>";
        values += "<t v=\"" + shortText(i) + "\"/>";
        blankRuns += "<t/>" + blanks(i);
    }
    for (const std::string& xml : {texts + "</r>", values + "</r>", blankRuns + "</r>"}) {
        SCOPED_TRACE(xml.substr(0, 40));
        std::size_t counted = platform::xmlNameCensus(xml, std::size_t(1) << 40);
        platform::Error error;
        for (const auto& doc : {CXMLDocument::createWithDataOptions(platform::dataFromString(xml), 0, &error),
                                CXMLDocument::createWithXMLStringOptions(xml, 0, &error)}) {
            ASSERT_TRUE(doc) << error.description();
            xmlDictPtr dictionary = doc->libXMLDocument()->dict;
            EXPECT_LE(dictionary ? std::size_t(xmlDictSize(dictionary)) : 0, counted + 8);
        }
    }
}

// Every prefixed name is looked for through the declarations in scope, by the parser and by
// the tree: past the bound the document is refused; at the bound it reads, whole.
TEST(XMLDocument, DocumentsWithTooManyNamespaceDeclarationsInScopeAreRefused) {
    for (std::size_t perLevel : {std::size_t(31), std::size_t(32)}) {  // with the root's one: 63, then 65
        SCOPED_TRACE(perLevel);
        std::string xml = testsupport::nestedNamespaces(2, perLevel, 1000);
        platform::Error error, stringError;
        auto doc = CXMLDocument::createWithDataOptions(platform::dataFromString(xml), 0, &error);
        auto strict = CXMLDocument::createWithXMLStringOptions(xml, 0, &stringError);
        if (1 + 2 * perLevel <= platform::kMostNamespacesInScope) {
            ASSERT_TRUE(doc) << error.description();
            ASSERT_TRUE(strict) << stringError.description();
            auto innermost = doc->rootElement()->childAtIndex(0)->childAtIndex(0);
            ASSERT_TRUE(innermost);
            EXPECT_EQ(innermost->childCount(), 1000u);
            continue;
        }
        EXPECT_FALSE(doc);
        EXPECT_FALSE(strict);
        for (const auto& e : {error, stringError}) {
            EXPECT_EQ(e.domain, kCXMLErrorDomain);
            EXPECT_EQ(e.code, platform::kXMLTooManyNamespacesError);
        }
    }
}

TEST(XMLDocument, ContentsOfFileURL) {
    std::string path = (std::filesystem::temp_directory_path() / "varnex_xml_feed.rss").string();
    std::ofstream(path) << kRSSFeed;
    platform::Error error(std::string("stale"), 5);
    auto doc = CXMLDocument::createWithContentsOfURLOptions(platform::URL::fileURLWithPath(path), 0, &error);
    std::remove(path.c_str());
    ASSERT_TRUE(doc);
    EXPECT_FALSE(error.isSet());
    EXPECT_EQ(doc->nodesForXPath("//item").size(), 2u);

    EXPECT_EQ(CXMLDocument::createWithContentsOfURLOptions(platform::URL::fileURLWithPath(path), 0, &error), nullptr);
    EXPECT_TRUE(error.isSet());
    EXPECT_NE(error.domain, kCXMLErrorDomain);  // the read error, not a parse error

    EXPECT_EQ(CXMLDocument::createWithContentsOfURLOptions(*platform::URL::URLWithString("http://127.0.0.1:1/feed"), 0, &error),
              nullptr);
    EXPECT_EQ(error.domain, "NSURLErrorDomain");
}

TEST(XMLDocument, ContentsOfHTTPURL) {
    testsupport::LoopbackHTTPServer server;
    server.route("/feed", testsupport::HTTPServerResponse::text(200, std::string(kRSSFeed), "application/rss+xml"));
    server.route("/gone", testsupport::HTTPServerResponse::text(404, "<html><body>Not here</body></html>"));
    platform::Error error(std::string("stale"), 5);
    auto doc = CXMLDocument::createWithContentsOfURLOptions(*platform::URL::URLWithString(server.url("/feed")), 0, &error);
    ASSERT_TRUE(doc);
    EXPECT_FALSE(error.isSet());
    EXPECT_EQ(doc->nodesForXPath("//item").size(), 2u);

    EXPECT_FALSE(CXMLDocument::createWithContentsOfURLOptions(*platform::URL::URLWithString(server.url("/gone")), 0, &error));
    EXPECT_EQ(error.domain, "NSURLErrorDomain");
    EXPECT_EQ(error.code, -1011);

    EXPECT_FALSE(CXMLDocument::createWithContentsOfURLOptions(*platform::URL::URLWithString("ftp://127.0.0.1/feed"), 0, &error));
    EXPECT_EQ(error.code, -1002);
}

}  // namespace
