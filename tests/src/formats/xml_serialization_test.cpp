#include <gtest/gtest.h>

#include "src/formats/xml_document.h"
#include "xml_fixtures.h"

namespace {

struct SerialisationCase {
    const char* xml;
    const char* expected;
};

TEST(XMLSerialisation, WritesTheSimpleTextForm) {
    const SerialisationCase cases[] = {
        {"<img/>", "<img/>"},
        {"<br></br>", "<br/>"},
        {"<meta name='a'/>", "<meta name=\"a\"/>"},
        {"<p/>", "<p></p>"},
        {"<img>x</img>", "<img>x</img>"},
        {"<a href='say &quot;hi&quot;' title=\"it's\">x</a>", "<a href=\"say &quot;hi&quot;\" title=\"it's\">x</a>"},
        {"<p>1 &lt; 2 &amp; 3</p>", "<p>1 < 2 & 3</p>"},
        {"<p>a<!-- note -->b<![CDATA[c]]>d</p>", "<p>abd</p>"},
        {"<x:p xmlns:x='urn:x' x:a='1'><x:q/></x:p>", "<p a=\"1\"><q></q></p>"},
        {"<p>a<?pi z?>b</p>", "<p>ab</p>"},
        {"<div><p>one</p><br/><p>two</p></div>", "<div><p>one</p><br/><p>two</p></div>"},
    };
    for (const auto& c : cases) {
        auto doc = parseXML(c.xml);
        ASSERT_TRUE(doc) << c.xml;
        EXPECT_EQ(doc->XMLStringWithOptions(3), c.expected) << c.xml;
        EXPECT_EQ(doc->rootElement()->XMLString(), c.expected) << c.xml;
    }
}

TEST(XMLSerialisation, AttributesAndTextNodesAlone) {
    auto doc = parseXML("<a k='v\"w'>t&lt;</a>");
    EXPECT_EQ(doc->nodesForXPath("/a/@k")[0]->XMLString(), " k=\"v&quot;w\"");
    EXPECT_EQ(doc->nodesForXPath("/a/text()")[0]->XMLString(), "t<");
}

TEST(XMLSerialisation, DocumentDataIsLibXMLsFullDump) {
    auto doc = parseXML("<r><p>1 &lt; 2</p></r>");
    EXPECT_EQ(platform::stringFromData(doc->XMLData()), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<r><p>1 &lt; 2</p></r>\n");
    std::string d = doc->description();
    EXPECT_EQ(d.rfind("<CXMLDocument 0x", 0), 0u) << d;
    EXPECT_NE(d.find("]> <?xml version=\"1.0\" encoding=\"utf-8\"?>\n<r>\n  <p>1 &lt; 2</p>\n</r>\n"), std::string::npos) << d;
}

TEST(XMLSerialisation, DocumentWithoutRootWritesNothing) {
    auto doc = CXMLDocument::document();
    EXPECT_EQ(doc->rootElement(), nullptr);
    EXPECT_EQ(doc->XMLString(), "");
}

}  // namespace
