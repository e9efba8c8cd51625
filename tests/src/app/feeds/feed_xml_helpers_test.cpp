// A feed's elements read in place give what the document model's wrappers read: every
// element of the fixtures and of a document of the odd shapes text takes (entities, CDATA
// beside text, comments, child elements, blanks), beside CXMLNode::stringValue.
#include <gtest/gtest.h>

#include <string>

#include "src/app/feeds/feed_document_building.h"
#include "src/app/feeds/feed_xml_helpers.h"
#include "tests/src/app/feeds/feed_test_support.h"

namespace {

// Walks the tree depth-first from node and compares each element's text from FeedElement with the
// document model's stringValue for the same node. The element name is streamed into the failure
// message so a mismatch points at its element. Each element visited adds one to elements, so the
// caller can tell how much of the tree was checked.
void expectTextsOfTheModel(xmlNodePtr node, int& elements) {
    for (xmlNodePtr child = node->children; child; child = child->next) {
        // Text, CDATA and comment children are not compared on their own; they only count through
        // the text of the element that holds them.
        if (child->type != XML_ELEMENT_NODE) continue;
        ++elements;
        EXPECT_EQ(FeedElement(child).text(), CXMLNode::nodeWithLibXMLNode(child)->stringValue())
            << reinterpret_cast<const char*>(child->name);
        // Recursing after the comparison checks parents before their children, in document order.
        expectTextsOfTheModel(child, elements);
    }
}

TEST(FeedElementReading, TextsAsTheDocumentModelReadsThem) {
    // Each element holds one shape of text. <e> has text beside CDATA, <g> has an entity between
    // text, <l> has a comment before text, <m> has text split by a child element, and <k> holds
    // only blanks. <o> and <p> give empty CDATA and an entity that expands to nothing. Both
    // readers must agree on every one of them.
    const std::string oddShapes =
        "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY co \"Corp &#38;amp; Co\"><!ENTITY empty \"\">]>"
        "<rss><a>plain</a><b><![CDATA[<p>cdata</p>]]></b><c></c><d/><e>text<![CDATA[ and cdata]]></e>"
        "<f>&co;</f><g>x&co;y</g><h>&#233;t&#233; &amp; &lt;b&gt;</h><i><j>inner</j></i><k>  </k>"
        "<l><!-- c -->t</l><m>a<n/>b</m><o><![CDATA[]]></o><p>&empty;</p><q>a&#0;b</q></rss>";
    for (const std::string& bytes : {oddShapes, feed_test::fixture("rss2.xml"), feed_test::fixture("atom.xml"),
                                     feed_test::fixture("rdf.xml"), feed_test::fixture("rss091.xml")}) {
        auto document = buildFeedDocument(platform::dataFromString(bytes));
        ASSERT_TRUE(document && document->rootElement());
        int elements = 0;
        // Starting from the root element's parent, the document node, makes the root element
        // itself one of the compared elements.
        expectTextsOfTheModel(document->rootElement()->node()->parent, elements);
        // More than five elements guards against a parse that quietly yields an almost empty tree,
        // which would let every comparison pass with nothing checked.
        EXPECT_GT(elements, 5);
    }
}

// Turns the ".//item" query's matches into raw nodes in the order the model returns them. That
// lets feedElementsNamed's result be compared element by element, order included.
std::vector<xmlNodePtr> itemsOfTheQuery(const CXMLNode& from) {
    std::vector<xmlNodePtr> nodes;
    CXMLNodes found = from.nodesForXPath(".//item");
    for (std::size_t i = 0; i < found.size(); ++i) nodes.push_back(found.libXMLNode(i));
    return nodes;
}

TEST(FeedElementReading, ItemsAsTheDescendantQueryFindsThem) {
    // The shapes are a root that is itself an item, and items nested in items or placed after the
    // channel. Also items in a prefixed namespace, a default namespace or one undeclared again,
    // next to the look-alikes ITEM and items. Others are an item that comes from an entity, items
    // only inside a comment, a processing instruction or CDATA, and a document cut off
    // mid-element.
    const std::string shapes[] = {
        "<item><title>the root</title></item>",
        "<rss><channel><item>1</item><item><item>nested</item></item></channel><item>after</item></rss>",
        "<rss xmlns:x=\"urn:x\"><x:item>prefixed</x:item><item xmlns=\"urn:default\">default</item>"
        "<a xmlns=\"urn:d\"><item xmlns=\"\">undeclared</item></a><ITEM/><items/><item/></rss>",
        "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ELEMENT item ANY><!ENTITY inside \"<item>in entity</item>\">]>"
        "<!-- <item>comment</item> --><?item pi?><rss><channel>&inside;<item>real</item>"
        "<![CDATA[<item>cdata</item>]]></channel></rss><!-- after -->",
        "<rss><channel><item>cut",
    };
    std::vector<std::string> documents(std::begin(shapes), std::end(shapes));
    for (const char* name : {"rss2.xml", "atom.xml", "rdf.xml", "rss091.xml"}) documents.push_back(feed_test::fixture(name));
    for (const std::string& bytes : documents) {
        auto document = buildFeedDocument(platform::dataFromString(bytes));
        // Even the cut-off document must give a document here, so the builder has to recover from
        // unclosed elements.
        ASSERT_TRUE(document) << bytes;
        // Querying from the document node and again from the root element checks both starting
        // points, including whether a root named item counts as one of its own matches.
        EXPECT_EQ(feedElementsNamed(document->node(), "item"), itemsOfTheQuery(*document)) << bytes;
        auto root = document->rootElement();
        ASSERT_TRUE(root) << bytes;
        EXPECT_EQ(feedElementsNamed(root->node(), "item"), itemsOfTheQuery(*root)) << bytes;
    }
}

}  // namespace
