// The event-driven XML parser: the events a document gives, its switches, its errors,
// and that nothing outside the given bytes is ever read.
#include <gmock/gmock.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/foundation/markup_attribute_scan.h"
#include "platform/foundation/string_encoding.h"
#include "platform/foundation/xml_input_limits.h"
#include "platform/foundation/xml_parser.h"
#include "tests/support/xml_input_limit_shapes.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

// Writes every event as one line of text.
struct ParseRecorder : XMLParserDelegate {
    // One string per delegate callback, in call order; tests compare whole vectors, so any extra
    // or missing event fails them.
    std::vector<std::string> events;
    // Characters can arrive in several callbacks, so buffering them lets plain text, an expanded
    // entity and CDATA that sit next to each other show as one "text" line.
    std::string text;  // characters since the last element event
    // When set, the first start-element callback asks the parser to stop; the abort test uses it
    // to see which events follow an abort.
    bool abortAtFirstElement = false;

    // Emits the buffered characters as one line and empties the buffer; an empty buffer gives no
    // line, so adjacent tags show no empty text between them.
    void flush() {
        if (!text.empty()) events.push_back("text " + text);
        text.clear();
    }
    void parserDidStartDocument(XMLParser&) override { events.push_back("start-document"); }
    void parserDidEndDocument(XMLParser&) override {
        // Flushed before the closing line, so trailing text lands ahead of end-document.
        flush();
        events.push_back("end-document");
    }
    void parserDidStartElement(XMLParser& parser, std::string_view name, std::string_view uri,
                               std::string_view qname, const XMLAttributes& attributes) override {
        // Flushing before every element event puts text between the right tags.
        flush();
        std::string line = "start " + std::string(name);
        // The brace part appears only when the parser gives a URI or a qualified name, so with
        // namespace processing off the line is just the name and attributes.
        if (!uri.empty() || !qname.empty()) line += " {" + std::string(uri) + "} " + std::string(qname);
        // The expected lines list attributes in document order, which is not alphabetical
        // ("xmlns:p" comes before "p:k"), so they depend on this iteration order.
        for (const auto& [key, value] : attributes) line += " " + key + "=" + value;
        events.push_back(line);
        // The abort is requested after the start line is recorded, so the aborted element still
        // appears.
        if (abortAtFirstElement) parser.abortParsing();
    }
    void parserDidEndElement(XMLParser&, std::string_view name, std::string_view, std::string_view) override {
        flush();
        events.push_back("end " + std::string(name));
    }
    // Mapping events do not flush, so any pending text stays buffered until the next element
    // event.
    void parserDidStartMappingPrefix(XMLParser&, std::string_view prefix, std::string_view uri) override {
        events.push_back("map " + std::string(prefix) + "=" + std::string(uri));
    }
    void parserDidEndMappingPrefix(XMLParser&, std::string_view prefix) override {
        events.push_back("unmap " + std::string(prefix));
    }
    // Only appends; the line is produced at the next flush.
    void parserFoundCharacters(XMLParser&, std::string_view characters) override { text += characters; }
    void parserFoundAttributeDeclaration(XMLParser&, std::string_view attribute, std::string_view element,
                                         std::string_view type, std::string_view defaultValue) override {
        // Printed as element, attribute, type, default, in the order an ATTLIST declaration spells
        // them.
        events.push_back("attlist " + std::string(element) + " " + std::string(attribute) + " " + std::string(type) +
                         " " + std::string(defaultValue));
    }
    void parserParseErrorOccurred(XMLParser&, const Error& error) override {
        // Only the numeric code is kept, so tests match errors as "error N" and count them by that
        // prefix.
        events.push_back("error " + std::to_string(error.code));
    }
};

// Parses once with a fresh recorder and the given namespace switches; the result of parse() is
// dropped, so tests that check it build their own parser.
std::vector<std::string> eventsOf(std::string_view xml, bool namespaces = false, bool prefixes = false) {
    ParseRecorder recorder;
    XMLParser parser(dataFromString(xml));
    parser.setDelegate(&recorder);
    parser.setShouldProcessNamespaces(namespaces);
    parser.setShouldReportNamespacePrefixes(prefixes);
    parser.parse();
    return recorder.events;
}

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(XMLParserTest, ReportsElementsAttributesAndTextInDocumentOrder) {
    // The XML declaration gives no event, &lt; is resolved inside the attribute, the empty b gives
    // a start and an end, and the text, &amp; and CDATA after b merge into one line.
    EXPECT_THAT(eventsOf("<?xml version=\"1.0\"?><a x=\"1\" y='&lt;2'>one<b/>two &amp; <![CDATA[<three>]]></a>"),
                ElementsAre("start-document", "start a x=1 y=<2", "text one", "start b", "end b",
                            "text two & <three>", "end a", "end-document"));
}

TEST(XMLParserTest, NamespacesAsWrittenUnlessProcessingIsOn) {
    const char* xml = "<p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\" p:k=\"v\"><b/></p:a>";
    // With processing off, xmlns attributes stay ordinary attributes and names keep their
    // prefixes, with no map events and no URI.
    EXPECT_THAT(eventsOf(xml),
                ElementsAre("start-document", "start p:a xmlns:p=urn:p xmlns=urn:d p:k=v", "start b", "end b",
                            "end p:a", "end-document"));
    // With both switches on, declarations become map events before their element, xmlns attributes
    // leave the list, the empty prefix maps the default namespace that the unprefixed b receives,
    // and unmaps follow the declaring element's end.
    EXPECT_THAT(eventsOf(xml, true, true),
                ElementsAre("start-document", "map p=urn:p", "map =urn:d", "start a {urn:p} p:a p:k=v",
                            "start b {urn:d} b", "end b", "end a", "unmap p", "unmap ", "end-document"));
}

TEST(XMLParserTest, InternalEntitiesAndDeclarationsAreDelivered) {
    // The ATTLIST default supplies k=d to an a that does not write k; the attlist event comes
    // before the root's start, and both uses of the internal entity expand.
    EXPECT_THAT(eventsOf("<!DOCTYPE a [<!ENTITY who \"world\"><!ATTLIST a k CDATA \"d\">]><a>hello &who;, &who;</a>"),
                ElementsAre("start-document", "attlist a k CDATA d", "start a k=d", "text hello world, world", "end a",
                            "end-document"));
}

TEST(XMLParserTest, NeverReadsAnExternalEntityOrDTD) {
    // A temporary home directory holds a file whose content is a marker; any event carrying the
    // marker would show the file was read.
    testing::TempHome home;
    std::filesystem::path secret = std::filesystem::path(home.root()) / "secret.txt";
    std::ofstream(secret) << "TOP-SECRET";
    std::string uri = "file://" + secret.string();
    // Both settings of the resolve switch are tried; even with resolving asked for, the file must
    // not be read.
    for (bool resolve : {false, true}) {
        // The documents reach the file through a general entity in text, an external DTD subset
        // and a parameter entity in the internal subset; the last uses a loopback network entity
        // in an attribute.
        for (std::string xml : std::vector<std::string>{"<!DOCTYPE a [<!ENTITY x SYSTEM \"" + uri + "\">]><a>&x;</a>",
                                "<!DOCTYPE a SYSTEM \"" + uri + "\"><a>&x;</a>",
                                "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + uri + "\"> %p;]><a/>",
                                "<!DOCTYPE a [<!ENTITY x SYSTEM \"http://127.0.0.1:1/x\">]><a k=\"&x;\"/>"}) {
            ParseRecorder recorder;
            XMLParser parser(dataFromString(xml));
            parser.setDelegate(&recorder);
            parser.setShouldResolveExternalEntities(resolve);
            parser.parse();
            // Only the marker's absence is checked; each document may succeed or fail.
            for (const std::string& event : recorder.events) EXPECT_THAT(event, Not(HasSubstr("TOP-SECRET"))) << xml;
        }
    }
}

TEST(XMLParserTest, MalformedInputReportsOneErrorAndNoDocumentEnd) {
    struct Case {
        std::string xml;
        long code;
    } cases[] = {
        {"", 4},                  // empty document
        {"<a><b></a>", 76},       // mismatched tag
        {"<a>", 77},              // premature end
        {"<a>&nope;</a>", 26},    // undeclared entity
        {"not xml", 4},           // no root element
    };
    // Failure has to show in three ways: parse() returns false, the error is in the XML parser
    // domain with the case's code, and the delegate gets exactly one error line.
    for (const Case& c : cases) {
        ParseRecorder recorder;
        XMLParser parser(dataFromString(c.xml));
        parser.setDelegate(&recorder);
        EXPECT_FALSE(parser.parse()) << c.xml;
        EXPECT_EQ(parser.parserError().domain, kXMLParserErrorDomain);
        EXPECT_EQ(parser.parserError().code, c.code) << c.xml;
        // rfind(…, 0) matches only lines that begin with "error", so a text line that merely
        // contains the word would not count.
        EXPECT_EQ(std::count_if(recorder.events.begin(), recorder.events.end(),
                                [](const std::string& e) { return e.rfind("error", 0) == 0; }),
                  1)
            << c.xml;
        // A failed document must not be closed with an end-document event.
        EXPECT_THAT(recorder.events, Not(::testing::Contains("end-document"))) << c.xml;
    }
}

TEST(XMLParserTest, DelegateCanAbortAndAParserParsesOnce) {
    ParseRecorder recorder;
    recorder.abortAtFirstElement = true;
    XMLParser parser(dataFromString("<a><b/><c/></a>"));
    parser.setDelegate(&recorder);
    // The abort makes parse() fail with the abort code; b and c never appear, and the abort itself
    // is reported through the error callback as the last event.
    EXPECT_FALSE(parser.parse());
    EXPECT_EQ(parser.parserError().code, xml_parser_error::kDelegateAbortedParseError);
    EXPECT_THAT(recorder.events, ElementsAre("start-document", "start a", "error 512"));
    // A second parse on the same parser fails instead of running the document again.
    EXPECT_FALSE(parser.parse());

    // A parser with no delegate still parses, and a successful parse leaves no error set.
    XMLParser good(dataFromString("<a/>"));
    EXPECT_TRUE(good.parse());
    EXPECT_FALSE(good.parserError().isSet());
}

TEST(XMLParserTest, EntityExpansionBombIsRefused) {
    // e0 holds 16 characters and each later entity holds eight references to the one before, so
    // e11 expands to 16 × 8^11 = 137,438,953,472 characters from a document of a few kilobytes.
    std::string xml = "<!DOCTYPE a [<!ENTITY e0 \"xxxxxxxxxxxxxxxx\">";
    for (int i = 1; i < 12; ++i) {
        std::string prev = "&e" + std::to_string(i - 1) + ";";
        xml += "<!ENTITY e" + std::to_string(i) + " \"" + prev + prev + prev + prev + prev + prev + prev + prev + "\">";
    }
    xml += "]><a>&e11;</a>";
    XMLParser parser(dataFromString(xml));
    // Only failure is required here; the error code is not checked.
    EXPECT_FALSE(parser.parse());
}

// What entity substitution makes is bounded over the whole document: each shape past the
// bound fails with the substitution error having delivered no more than the bound, and the
// shape well inside it reads whole.
TEST(XMLParserTest, EntitySubstitutionIsBoundedOverTheWholeDocument) {
    // Adds up the bytes of attribute values and character data, the places where substituted text
    // lands, without keeping them.
    struct Counter : XMLParserDelegate {
        std::size_t bytes = 0;
        void parserDidStartElement(XMLParser&, std::string_view, std::string_view, std::string_view,
                                   const XMLAttributes& attributes) override {
            for (const auto& attribute : attributes) bytes += attribute.second.size();
        }
        void parserFoundCharacters(XMLParser&, std::string_view text) override { bytes += text.size(); }
    };
    // Each shape is wrapped in an r element; accepted shapes must deliver exactly their
    // substituted byte count.
    for (const auto& shape : testsupport::entityShapes("<r>", "</r>")) {
        SCOPED_TRACE(shape.name);
        Counter counter;
        XMLParser parser(dataFromString(shape.document));
        parser.setDelegate(&counter);
        if (!shape.refused) {
            EXPECT_TRUE(parser.parse()) << parser.parserError().description();
            EXPECT_EQ(counter.bytes, shape.substituted);
            continue;
        }
        EXPECT_FALSE(parser.parse());
        EXPECT_EQ(parser.parserError().code, kXMLEntitySubstitutionError);
        EXPECT_THAT(parser.parserError().localizedDescription(), HasSubstr("Entity substitution past"));
        // Bytes delivered before the refusal must stay within the limit computed from the
        // document's size.
        EXPECT_LE(counter.bytes, xmlEntitySubstitutionLimit(shape.document.size()));
    }
}

// A tag of more attributes than any real document is refused before libxml2, which
// compares each attribute with all the earlier ones, sees it; the bound itself reads.
TEST(XMLParserTest, ATagOfTooManyAttributesIsRefusedUnparsed) {
    // The bound itself and one past it: the first must parse, the second must fail.
    for (std::size_t count : {kMostAttributesInOneTag, kMostAttributesInOneTag + 1}) {
        SCOPED_TRACE(count);
        ParseRecorder recorder;
        XMLParser parser(dataFromString("<r>" + testsupport::tagWithAttributes("entry", count) + "/></r>"));
        parser.setDelegate(&recorder);
        bool refused = count > kMostAttributesInOneTag;
        EXPECT_EQ(parser.parse(), !refused);
        if (!refused) continue;
        EXPECT_EQ(parser.parserError().code, kXMLTooManyAttributesError);
        // Not even start-document appears, so the check runs before parsing begins.
        EXPECT_THAT(recorder.events, ElementsAre("error 513"));  // nothing was parsed
    }
}

// libxml2 slows with the square of a document's distinct names, whatever kind they are: a
// document of more than any real one holds is refused before libxml2 sees it.
TEST(XMLParserTest, DocumentsOfTooManyDistinctNamesAreRefusedUnparsed) {
    // Every shape has a thousand names more than the bound, so each one must be refused.
    for (const auto& shape : testsupport::distinctNameShapes(kMostDistinctXMLNames + 1000, "<r>", "</r>")) {
        SCOPED_TRACE(shape.name);
        ParseRecorder recorder;
        XMLParser parser(dataFromString(shape.document));
        parser.setDelegate(&recorder);
        EXPECT_FALSE(parser.parse());
        EXPECT_EQ(parser.parserError().code, kXMLTooManyNamesError);
        EXPECT_THAT(recorder.events, ElementsAre("error 514"));
    }
}

// Every prefixed name is looked for through the declarations in scope: past the bound the
// parse stops with its error; at the bound it reads.
TEST(XMLParserTest, TooManyNamespaceDeclarationsInScopeStopTheParse) {
    for (std::size_t perLevel : {std::size_t(31), std::size_t(32)}) {  // with the root's one: 63, then 65
        SCOPED_TRACE(perLevel);
        XMLParser parser(dataFromString(testsupport::nestedNamespaces(2, perLevel, 1000)));
        ParseRecorder recorder;
        parser.setDelegate(&recorder);
        // 1 + 2 × perLevel counts the root's declaration and both levels' declarations: 1 + 2 × 31
        // = 63 and 1 + 2 × 32 = 65.
        bool stopped = 1 + 2 * perLevel > kMostNamespacesInScope;
        // The error description is printed so that an unexpected stop shows its reason.
        EXPECT_EQ(parser.parse(), !stopped) << parser.parserError().description();
        if (stopped) {
            EXPECT_EQ(parser.parserError().code, kXMLTooManyNamespacesError);
        }
    }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// ASCII text spelled in the EBCDIC code page 037, for the characters used below.
std::string ebcdic037(std::string_view ascii) {
    // Each input byte gives exactly one output byte, looked up by its position in parallel tables
    // of letters, digits and marks.
    std::string out;
    for (char c : ascii) {
        static const std::string_view kLower = "abcdefghijklmnopqrstuvwxyz", kDigits = "0123456789";
        static const unsigned char kLowerCodes[] = {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
                                                    0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
                                                    0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9};
        // A letter's index in kLower picks the code at the same index in kLowerCodes.
        if (auto at = kLower.find(c); at != std::string_view::npos) out += char(kLowerCodes[at]);
        else if (auto digit = kDigits.find(c); digit != std::string_view::npos) out += char(0xF0 + digit);
        else {
            static const std::string_view kMarks = " <>=\"?./-";
            static const unsigned char kMarkCodes[] = {0x40, 0x4C, 0x6E, 0x7E, 0x7F, 0x6F, 0x4B, 0x61, 0x60};
            // Any other character is looked up in kMarks; every mark the caller below passes is in
            // that list.
            out += char(kMarkCodes[kMarks.find(c)]);
        }
    }
    return out;
}

// Returns the encoded bytes as a string, or an empty string when encoding fails; the case loops
// assert non-empty so that a failed encoding stops the case.
std::string encoded(const std::string& utf8, StringEncoding encoding) {
    auto bytes = encodeString(utf8, encoding);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// CPU time of the calling thread, so the timing check is not thrown off by other load on the
// machine or by time spent waiting.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One tag of 100,000 attributes, spelled so that the bytes do not show it as ASCII would:
// each name starts with U+4E3E, whose code unit in UTF-16 holds a '>' byte.
std::string crowdedTagWithHanNames() {
    std::string tag = "<r><p";
    // Each attribute is the three-byte UTF-8 character, its index and ='1'; the index keeps every
    // name distinct.
    for (int i = 0; i < 100000; ++i) tag += " \xE4\xB8\xBE" + std::to_string(i) + "='1'";
    return tag + "/></r>";
}

// The parser read these in their encoding, which the attribute check read as bytes; each
// cost the parser seconds to minutes. Text the checks can read is converted to it first;
// text nothing here can convert is refused.
TEST(XMLParserTest, TextInAnEncodingTheChecksCannotReadIsConvertedOrRefused) {
    std::string names;
    // 100,000 ASCII attributes for the UTF-7 and EBCDIC cases, where the tag around them is
    // spelled in the document's encoding.
    for (int i = 0; i < 100000; ++i) names += " a" + std::to_string(i) + "=\"1\"";
    struct Case {
        const char* what;
        std::string document;
        long code;
    };
    // As the labels give, the UTF-16 and UTF-32 forms are told by a byte order mark or, in one
    // case, by the first bytes of the declaration; only EBCDIC is refused as unreadable, and the
    // rest are converted and then fail the attribute count.
    const Case cases[] = {
        {"UTF-16 with a mark", encoded(crowdedTagWithHanNames(), StringEncoding::UTF16), kXMLTooManyAttributesError},
        {"UTF-16 by its first bytes", encoded("<?xml version='1.0'?>" + crowdedTagWithHanNames(), StringEncoding::UTF16BigEndian),
         kXMLTooManyAttributesError},
        {"UTF-32 with a mark", encoded(crowdedTagWithHanNames(), StringEncoding::UTF32), kXMLTooManyAttributesError},
        {"a declaration of UTF-7", "<?xml version=\"1.0\" encoding=\"UTF-7\"?><r>+ADw-p" + names + "/+AD4-</r>",
         kXMLTooManyAttributesError},
        {"EBCDIC", ebcdic037("<?xml version=\"1.0\" encoding=\"ibm037\"?><r><p" + names + "/></r>"),
         kXMLUnreadableEncodingError},
    };
    for (const Case& c : cases) {
        // An empty document would fail for another reason, so a failed encoding must stop the case
        // here.
        ASSERT_FALSE(c.document.empty()) << c.what;
        ParseRecorder recorder;
        XMLParser parser(dataFromString(c.document));
        parser.setDelegate(&recorder);
        double start = threadSeconds();
        EXPECT_FALSE(parser.parse()) << c.what;
        // Under two seconds of thread CPU time, so the refusal has to come from the checks made
        // before parsing and not from parsing the tag.
        EXPECT_LT(threadSeconds() - start, 2.0) << c.what;
        EXPECT_EQ(parser.parserError().code, c.code) << c.what;
        // Nothing was parsed (a count, since the events of a parse would fill pages).
        EXPECT_EQ(recorder.events.size(), 1u) << c.what;
        // The one event must be the error line for the expected code.
        EXPECT_EQ(recorder.events.front(), "error " + std::to_string(c.code)) << c.what;
    }
}

TEST(XMLParserTest, DocumentsInEveryReadableEncodingGiveTheSameEvents) {
    // The attribute holds a two-byte and a three-byte character and the text a three-byte one, so
    // each encoding must carry characters beyond Latin-1.
    const std::string utf8 = "<r a=\"caf\xC3\xA9 \xE4\xB8\xBE\">\xE2\x82\xAC 1</r>";
    // The same accented letter in single Latin-1 bytes; the events must give it as its two UTF-8
    // bytes.
    const std::string latin1 = "<r a=\"caf\xE9\">\xE9</r>";
    struct Case {
        const char* what;
        std::string document;
        std::vector<std::string> events;
    };
    // Events are expected in UTF-8 whatever the document's encoding.
    const std::vector<std::string> kEvents = {"start-document", "start r a=caf\xC3\xA9 \xE4\xB8\xBE", "text \xE2\x82\xAC 1",
                                              "end r", "end-document"};
    const Case cases[] = {
        {"UTF-8", utf8, kEvents},
        {"UTF-16 with a mark", encoded(utf8, StringEncoding::UTF16), kEvents},
        {"UTF-16 big-endian with a declaration",
         encoded("<?xml version=\"1.0\" encoding=\"UTF-16BE\"?>" + utf8, StringEncoding::UTF16BigEndian), kEvents},
        {"UTF-32 with a mark", encoded(utf8, StringEncoding::UTF32), kEvents},
        {"a declaration of Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + latin1,
         {"start-document", "start r a=caf\xC3\xA9", "text \xC3\xA9", "end r", "end-document"}},
    };
    for (const Case& c : cases) {
        ParseRecorder recorder;
        XMLParser parser(dataFromString(c.document));
        parser.setDelegate(&recorder);
        // The events are printed on failure to show how far the parse got.
        EXPECT_TRUE(parser.parse()) << c.what << ": " << ::testing::PrintToString(recorder.events);
        EXPECT_EQ(recorder.events, c.events) << c.what;
    }
}

}  // namespace
}  // namespace platform
