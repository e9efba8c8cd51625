// The name census against what libxml2 itself keeps: for every shape, the strings its
// dictionary gained while reading a document, as each reader here reads it, are never more
// than the census counted. The shapes are the kinds of names libxml2 keeps, and documents
// made at random from pieces of markup that readers may read in different ways.
#include "platform/foundation/xml_name_census.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/xml_input_limits.h"
#include "tests/support/libxml2_names_kept.h"

namespace {

// The reading of the document model (src/formats/xml_document_parsing.cpp): a tree that
// keeps its own copies, leniently; and strictly, as XML strings are read.
constexpr int kDocumentModel =
    XML_PARSE_RECOVER | XML_PARSE_NOWARNING | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NODICT;
constexpr int kStrictDocumentModel = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NODICT;

// The event parser substitutes entities; libxml2's messages stay quiet here.
constexpr int kEventParser = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

std::size_t mostNamesKept(const std::string& document) {
    using testsupport::namesKept;
    xmlSAXHandler events = testsupport::eventParserEvents();
    return std::max({namesKept(document, kDocumentModel, nullptr), namesKept(document, kStrictDocumentModel, nullptr),
                     namesKept(document, kEventParser, &events)});
}

std::string numbered(const std::string& before, int count, const std::string& after) {
    std::string out;
    for (int i = 0; i < count; ++i) out += before + std::to_string(i) + after;
    return out;
}

// Strings libxml2 keeps of its own in any document with a root or a declaration.
constexpr std::size_t kLibxml2sOwnNames = 8;

std::size_t census(const std::string& document) { return platform::xmlNameCensus(document, std::size_t(1) << 40); }

// The census outside tags against what the document model's lenient reading keeps that no
// element report shows (the model looks at what libxml2 keeps at each report; a strict read,
// whose reports stop at its first error, takes the whole census).
std::size_t outsideTags(const std::string& document) {
    return platform::xmlNameCensusOutsideTags(document, std::size_t(1) << 40);
}
std::size_t mostNamesKeptUnreported(const std::string& document) {
    return testsupport::namesKeptUnreported(document, kDocumentModel);
}

TEST(XMLNameCensusTest, CountsAtLeastWhatLibxml2KeepsOfEachKindOfName) {
    const int n = 2000;
    struct Shape {
        const char* what;
        std::string document;
    };
    std::string model = "<!DOCTYPE r [<!ELEMENT r (e" + numbered("|e", n, "") + ")>]><r/>";
    // Elements whose names and marks are partly character references: "<x0/>" is
    // "&#60;x&#48;0&#47;&#62;".
    std::string spelled;
    for (int i = 0; i < n; ++i)
        spelled += "&#60;x&#" + std::to_string(48 + i % 10) + ";" + std::to_string(i / 10) + "&#47;&#62;";
    const Shape shapes[] = {
        {"attribute names", "<r>" + numbered("<i a", n, "=''/>") + "</r>"},
        {"element names", "<r>" + numbered("<e", n, "/>") + "</r>"},
        {"prefixes", "<r>" + numbered("<i xmlns:p", n, "='u'/>") + "</r>"},
        {"prefixes never declared", "<r>" + numbered("<p", n, ":i/>") + "</r>"},
        {"namespace URIs", "<r>" + numbered("<i xmlns='u", n, "'/>") + "</r>"},
        {"instruction targets", "<r>" + numbered("<?p", n, " x?>") + "</r>"},
        {"entity references", "<r>" + numbered("&e", n, ";") + "</r>"},
        {"entity references in values", "<r>" + numbered("<i a='&e", n, ";'/>") + "</r>"},
        {"a content model", model},
        {"attribute defaults", "<!DOCTYPE r [" + numbered("<!ATTLIST r a CDATA 'v ", n, "'>") + "]><r/>"},
        {"entities", "<!DOCTYPE r [" + numbered("<!ENTITY e", n, " 'x'>") + "]><r/>"},
        {"notations", "<!DOCTYPE r [" + numbered("<!NOTATION n", n, " SYSTEM 'x'>") + "]><r/>"},
        {"parameter entity references", "<!DOCTYPE r [" + numbered("%p", n, ";") + "]><r/>"},
        {"an entity's markup", "<!DOCTYPE r [<!ENTITY e '" + numbered("<x", n, "/>") + "'>]><r>&e;</r>"},
        {"an entity's markup in character references", "<!DOCTYPE r [<!ENTITY e '" + spelled + "'>]><r>&e;</r>"},
        {"namespace defaults", "<!DOCTYPE r [" + numbered("<!ATTLIST r xmlns:p", n, " CDATA 'u'>") + "]><r/>"},
    };
    for (const Shape& shape : shapes) {
        std::size_t kept = mostNamesKept(shape.document);
        EXPECT_GE(kept, std::size_t(n) / 2) << shape.what << ": the shape keeps what it means to";
        EXPECT_GE(census(shape.document) + kLibxml2sOwnNames, kept) << shape.what;
        EXPECT_GE(outsideTags(shape.document) + kLibxml2sOwnNames, mostNamesKeptUnreported(shape.document))
            << shape.what;
    }
}

TEST(XMLNameCensusTest, CountsAtLeastWhatLibxml2KeepsOfMarkupMadeAtRandom) {
    const char* const pieces[] = {
        "<", "</", ">", "/>", "<?", "?>", "<!", "<!--", "-->", "<![CDATA[", "]]>", "<!DOCTYPE r [", "<!ENTITY ",
        "<!ATTLIST ", "<!ELEMENT ", "]>", "]", "[", "=", "\"", "'", " ", "\n", "&", "&#", "&#60;", "&#62;", "&#34;",
        "&#39;", ";", "%", ":", "xmlns", "xmlns:", "xml:id", "x", "y", "p", "q", "1", "-", ".", "_", "\xC3\xA9", "a",
        "(", "|", ")", "#PCDATA", "CDATA", "ID", "#IMPLIED", "SYSTEM", "\t", nullptr /* a zero byte */};
    const std::size_t count = sizeof pieces / sizeof *pieces;
    std::mt19937 random(20261214);
    for (int round = 0; round < 3000; ++round) {
        std::string document = random() % 2 ? "<!DOCTYPE r [<r>" : "<r>";
        for (std::size_t k = 0, length = random() % 120; k < length; ++k) {
            std::size_t piece = random() % count;
            if (pieces[piece]) document += pieces[piece];
            else document += '\0';
            if (random() % 4 == 0) document += std::to_string(random() % 5);
        }
        ASSERT_GE(census(document) + kLibxml2sOwnNames, mostNamesKept(document)) << document;
        ASSERT_GE(outsideTags(document) + kLibxml2sOwnNames, mostNamesKeptUnreported(document)) << document;
    }
}

// Outside tags, only what a reader keeps without reporting an element counts: references,
// instruction targets, declarations; a feed's tags, however many, count nothing.
TEST(XMLNameCensusTest, OutsideTagsTheNamesOfTagsAreLeftToTheReader) {
    std::string feed = "<?xml version='1.0'?><?xml-stylesheet href='s'?><rss xmlns:dc='urn:dc'>" +
                       numbered("<item xml:id='i", 3000, "'><dc:e>&amp;</dc:e></item>") +
                       numbered("<e", 3000, " a='1'/>") + "</rss>";
    EXPECT_GT(census(feed), std::size_t(6000));
    EXPECT_EQ(outsideTags(feed), 3u);  // xml, xml-stylesheet, amp
    std::string declared = "<!DOCTYPE d [<!ENTITY e 'x'>]><r>&e;</r>";
    EXPECT_EQ(outsideTags(declared), census(declared) - 1);  // all but the root's name
}

// What real feeds hold in numbers that only looks like names to a looser reading: escapes
// in addresses, in text and values ('%' starts a name only in an internal subset), and HTML
// with unquoted values in CDATA (the reader ends a tag at such a value and reads text). A
// feed of 60,000 of each stays far from the bound.
TEST(XMLNameCensusTest, EscapesInAddressesAndUnquotedValuesAreNotNames) {
    const int n = 60000;
    std::string feed = "<rss><channel>" +
                       numbered("<item><link>http://127.0.0.1/search?q=one%20", n, "%20two</link></item>") +
                       numbered("<item><enclosure url='http://127.0.0.1/my%20show%20", n, ".mp3'/></item>") +
                       numbered("<item><description><![CDATA[<img src=/i/", n, ".jpg alt=x>]]></description></item>") +
                       "</channel></rss>";
    EXPECT_LT(census(feed), std::size_t(100));
    EXPECT_LE(mostNamesKept(feed), census(feed) + kLibxml2sOwnNames);
}

// Counting stops soon after the bound, so a document of far more names costs no more.
TEST(XMLNameCensusTest, StopsSoonAfterTheBound) {
    std::string document = "<r>" + numbered("<e", 400000, "/>") + "</r>";
    std::size_t counted = platform::xmlNameCensus(document, platform::kMostDistinctXMLNames);
    EXPECT_GT(counted, platform::kMostDistinctXMLNames);
    EXPECT_LT(counted, platform::kMostDistinctXMLNames + 10);
}

}  // namespace
