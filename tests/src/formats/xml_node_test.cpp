/*
 * Checks reading parsed trees through node wrappers: stringValue, navigation, node kinds,
 * descriptions, copies, and how wrappers live beside their document. stringValue is compared,
 * element by element and attribute by attribute, with the string libxml2 itself builds from a
 * node's children. Wrappers are made only when a query result is read, then kept in the document's
 * pool so the same node always yields the same wrapper. A node list keeps its document alive but a
 * single wrapper does not, so a wrapper that outlives its document asserts on use instead of
 * reading freed memory.
 */
#include <gtest/gtest.h>

#include "platform/foundation/exception.h"
#include "src/formats/xml_document.h"
#include "xml_fixtures.h"

namespace {

// One case: a document, an XPath matching exactly one node, and the expected value, which is
// nullopt where the node has no direct text.
struct StringValueCase {
    const char* xml;
    const char* xpath;
    std::optional<std::string> expected;
};

// Only text, CDATA and expanded entity content directly under the node count. For example,
// '<r>a<x>x</x>c</r>' gives 'ac', dropping the nested element's 'x', and an element or comment
// with no such text gives nullopt.
TEST(XMLNode, StringValueTakesOnlyDirectText) {
    const StringValueCase cases[] = {
        {"<r>a<x>x</x>c</r>", "/r", "ac"},
        {"<r a='v&quot;1'/>", "/r/@a", "v\"1"},
        {"<r><e/></r>", "/r/e", std::nullopt},
        {"<r>text</r>", "/r/text()", "text"},
        {"<r><![CDATA[<raw>]]></r>", "/r", "<raw>"},
        {"<r><!--c--></r>", "/r/comment()", std::nullopt},
        {"<!DOCTYPE r [<!ENTITY e 'ee'>]><r>a&e;b</r>", "/r", "aeeb"},
    };
    for (const auto& c : cases) {
        auto doc = parseXML(c.xml);
        ASSERT_TRUE(doc) << c.xml;
        auto nodes = doc->nodesForXPath(c.xpath);
        ASSERT_EQ(nodes.size(), 1u) << c.xml;
        EXPECT_EQ(nodes[0]->stringValue(), c.expected) << c.xml;
    }
}

// What libxml2 makes of a node's children as one string: the reading before the common node
// of one text or CDATA child was read in place.
std::optional<std::string> listString(xmlNodePtr node) {
    // Entity reference nodes and nodes without children give nullopt without asking libxml2.
    if (node->type == XML_ENTITY_REF_NODE || !node->children) return std::nullopt;
    // The third argument 1 makes libxml2 write entity content in place of references; the returned
    // buffer is the caller's to free.
    xmlChar* owned = xmlNodeListGetString(node->doc, node->children, 1);
    if (!owned) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(owned));
    xmlFree(owned);
    // An empty result, as from '<o><![CDATA[]]></o>' or '<p>&empty;</p>', counts as no text, the
    // same nullopt that stringValue gives.
    if (text.empty()) return std::nullopt;
    return text;
}

// Walks the tree depth first, comparing each element and each of its attributes with listString
// and counting every comparison in read.
void expectListStrings(xmlNodePtr node, int& read) {
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        ++read;
        EXPECT_EQ(CXMLNode::nodeWithLibXMLNode(child)->stringValue(), listString(child))
            << reinterpret_cast<const char*>(child->name);
        // Attribute wrappers are built on the stack straight from the attribute cast to a node
        // pointer, not fetched from the pool.
        for (xmlAttrPtr a = child->properties; a; a = a->next, ++read)
            EXPECT_EQ(CXMLNode(reinterpret_cast<xmlNodePtr>(a)).stringValue(), listString(reinterpret_cast<xmlNodePtr>(a)))
                << reinterpret_cast<const char*>(a->name);
        expectListStrings(child, read);
    }
}

TEST(XMLNode, StringValueOfElementsAndAttributesIsLibXMLsStringOfTheirChildren) {
    const std::string oddShapes =
        "<!DOCTYPE r [<!ENTITY co 'Corp &#38;amp; Co'><!ENTITY empty ''>]>"
        "<r><a>plain</a><b><![CDATA[<p>cdata</p>]]></b><c></c><d/><e>text<![CDATA[ and cdata]]></e>"
        "<f>&co;</f><g>x&co;y</g><h>&#233;t&#233; &amp; &lt;b&gt;</h><i><j>inner</j></i><k>  </k>"
        "<l><!-- c -->t</l><m>a<n/>b</m><o><![CDATA[]]></o><p>&empty;</p>"
        "<s x='1' y='' z='a&amp;b' w='&co;' v='&#233;&#10;t'/><t u='&empty;'>&#233;</t></r>";
    for (std::string_view xml : {std::string_view(oddShapes), kRSSFeed}) {
        auto doc = parseXML(xml);
        ASSERT_TRUE(doc) << xml;
        int read = 0;
        expectListStrings(reinterpret_cast<xmlNodePtr>(doc->node()), read);
        // The count guards against a walk that compared nothing; the odd shapes alone hold
        // nineteen elements and six attributes.
        EXPECT_GT(read, 15);
    }
}

TEST(XMLNode, NavigationKindsAndPositions) {
    auto doc = parseXML("<r><a/>t<!--c--><b x='1' y='2'/></r>");
    auto root = doc->rootElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->kind(), CXMLElementKind);
    EXPECT_EQ(doc->kind(), CXMLDocumentKind);
    // The four children are a, the text 't', the comment and b, so index 4 is past the end and
    // gives null.
    EXPECT_EQ(root->childCount(), 4u);
    std::vector<int> kinds;
    for (const auto& c : root->children()) kinds.push_back(c->kind());
    EXPECT_EQ(kinds, (std::vector<int>{CXMLElementKind, CXMLTextKind, CXMLCommentKind, CXMLElementKind}));
    EXPECT_EQ(root->childAtIndex(4), nullptr);
    auto b = root->childAtIndex(3);
    EXPECT_EQ(b->index(), 3u);
    EXPECT_EQ(b->level(), 2u);
    EXPECT_EQ(root->level(), 1u);
    EXPECT_EQ(b->previousSibling()->kind(), CXMLCommentKind);
    EXPECT_EQ(b->nextSibling(), nullptr);
    EXPECT_EQ(root->childAtIndex(1)->name(), "text");  // libxml2's name for text nodes
    EXPECT_EQ(root->URI(), std::nullopt);

    auto element = std::dynamic_pointer_cast<CXMLElement>(b);
    ASSERT_TRUE(element);
    ASSERT_EQ(element->attributes().size(), 2u);
    EXPECT_EQ(element->attributeForName("y")->stringValue(), "2");
    EXPECT_EQ(element->attributeForName("z"), nullptr);
    EXPECT_EQ(root->elementsForName("a").size(), 1u);
    // elementsForName matches element children only; 't' here is text content, not an element
    // name.
    EXPECT_TRUE(root->elementsForName("t").empty());
}

TEST(XMLNode, DescriptionNamesClassNodeAndText) {
    auto doc = parseXML("<r><p>x</p></r>");
    auto p = doc->nodesForXPath("//p")[0];
    std::string d = p->description();
    // The description starts with the class name and the wrapper's address, then holds the node
    // name and its markup before the closing '>'.
    EXPECT_EQ(d.rfind("<CXMLElement 0x", 0), 0u) << d;
    EXPECT_NE(d.find(" p <p>x</p>>"), std::string::npos) << d;
}

TEST(XMLNode, RareNodeKindsAreWrappedAndWrittenAsNothing) {
    auto doc = parseXML("<!DOCTYPE r [<!ENTITY e 'ee'>]><?pi data?><r>a&e;<?inner x?>b</r>");
    ASSERT_TRUE(doc);
    std::vector<int> kinds;
    for (const auto& c : doc->children()) kinds.push_back(c->kind());
    EXPECT_EQ(kinds, (std::vector<int>{XML_DTD_NODE, CXMLProcessingInstructionKind, CXMLElementKind}));
    auto root = doc->rootElement();
    std::vector<int> inner;
    for (const auto& c : root->children()) {
        inner.push_back(c->kind());
        EXPECT_NO_THROW(c->XMLString());
        EXPECT_NO_THROW(c->description());
        EXPECT_NO_THROW(c->children());
    }
    EXPECT_EQ(inner, (std::vector<int>{CXMLTextKind, CXMLEntityReferenceKind, CXMLProcessingInstructionKind,
                                       CXMLTextKind}));
    // When markup is written, the entity reference and the processing instruction inside r leave
    // nothing, so only the two texts remain.
    EXPECT_EQ(root->XMLString(), "<r>ab</r>");
    EXPECT_EQ(doc->children()[0]->XMLString(), "");
    for (const auto& decl : doc->children()[0]->children()) EXPECT_NO_THROW(decl->XMLString());
}

TEST(XMLNode, NodeKeptAfterItsDocumentThrowsInsteadOfDangling) {
    std::shared_ptr<CXMLNode> title, attribute;
    std::weak_ptr<CXMLDocument> watch;
    {
        auto doc = parseXML(kRSSFeed);
        watch = doc;
        title = doc->nodesForXPath("//title")[0];
        attribute = doc->nodesForXPath("//@url")[0];
        EXPECT_EQ(title->stringValue(), "Top stories");
    }
    EXPECT_TRUE(watch.expired());  // the nodes did not keep it alive
    for (const auto& node : {title, attribute}) {
        // Destroying the document detached every wrapper it had pooled, so node() is null and each
        // accessor below asserts.
        EXPECT_EQ(node->node(), nullptr);
        EXPECT_THROW(node->stringValue(), platform::AssertionFailure);
        EXPECT_THROW(node->name(), platform::AssertionFailure);
        EXPECT_THROW(node->URI(), platform::AssertionFailure);
        EXPECT_THROW(node->children(), platform::AssertionFailure);
        EXPECT_THROW(node->nodesForXPath("."), platform::AssertionFailure);
        EXPECT_THROW(node->rootDocument(), platform::AssertionFailure);
    }
    try {
        title->kind();
        FAIL();
    } catch (const platform::AssertionFailure& e) {
        EXPECT_EQ(e.reason(), "CXMLNode does not have attached libxml2 _node.");
    }
}

TEST(XMLNode, PoolKeepsEveryWrapperForTheDocumentsLife) {
    auto doc = parseXML(kRSSFeed);
    // Once this temporary list is gone, the pool alone holds the wrapper, yet the next query
    // returns the same address.
    const CXMLNode* raw = doc->nodesForXPath("//item")[1].get();  // nobody else holds it
    EXPECT_EQ(doc->nodesForXPath("//item")[1].get(), raw);
    std::size_t pooled = doc->nodePool().size();
    doc->nodesForXPath("//item");
    EXPECT_EQ(doc->nodePool().size(), pooled);
}

// A reader that looks at a few items of a long feed makes wrappers for those only; a list
// read after its document was let go still reads (it keeps the document).
TEST(XMLNode, QueriesWrapOnlyTheNodesRead) {
    std::string xml = "<r>";
    for (int i = 0; i < 50; ++i) xml += "<i>" + std::to_string(i) + "</i>";
    auto doc = parseXML(xml + "</r>");
    CXMLNodes items = doc->nodesForXPath("//i");
    ASSERT_EQ(items.size(), 50u);
    // Running a query wraps nothing yet; reading items[7] below makes the first and only pooled
    // wrapper.
    EXPECT_EQ(doc->nodePool().size(), 0u);
    EXPECT_EQ(items[7]->stringValue(), "7");
    // XPath positions start at 1, so '//i[8]' is the eighth item, index 7, and it yields the same
    // wrapper.
    EXPECT_EQ(items[7].get(), doc->nodesForXPath("//i[8]")[0].get());
    EXPECT_EQ(doc->nodePool().size(), 1u);
    std::weak_ptr<CXMLDocument> watch = doc;
    // The list keeps the document alive, so all 50 items still read after this reset.
    doc.reset();
    std::vector<std::string> values;
    for (const auto& item : items) values.push_back(item->stringValue().value_or(""));
    EXPECT_EQ(values.size(), 50u);
    EXPECT_EQ(values.back(), "49");
    // Index 50 is one past the last item and asserts instead of reading out of range.
    EXPECT_THROW(items[50], platform::AssertionFailure);
    items = CXMLNodes();
    // Releasing the list dropped the last hold on the document, so the document is now gone.
    EXPECT_TRUE(watch.expired());
}

TEST(XMLNode, CopyIsDeepFreeAndOfTheSameClass) {
    auto doc = parseXML("<r xmlns:p='urn:p'><p:e a='1'>t<c/></p:e></r>");
    auto e = doc->nodesForXPathNamespaceMappings("//p:e", {{"p", "urn:p"}})[0];
    auto theCopy = e->copy();
    ASSERT_TRUE(theCopy);
    EXPECT_NE(theCopy.get(), e.get());
    EXPECT_TRUE(std::dynamic_pointer_cast<CXMLElement>(theCopy));
    EXPECT_EQ(theCopy->rootDocument(), nullptr);
    // The copy keeps its namespace URI but is written without the prefix, and the empty c is
    // written as a start tag and an end tag.
    EXPECT_EQ(theCopy->XMLString(), "<e a=\"1\">t<c></c></e>");
    EXPECT_EQ(theCopy->URI(), "urn:p");
    doc.reset();
    EXPECT_EQ(theCopy->childAtIndex(1)->name(), "c");  // outlives the original's document

    // The parsed document is a temporary that dies at the end of this statement; its copy is a
    // document of its own.
    auto docCopy = parseXML("<r>x</r>")->copy();
    ASSERT_TRUE(std::dynamic_pointer_cast<CXMLDocument>(docCopy));
    EXPECT_EQ(docCopy->XMLString(), "<r>x</r>");
}

// Ten levels of ten references each would expand to 10^10 bytes.
TEST(XMLNode, EntityExpansionInStringValueStaysBounded) {
    std::string bomb = "<!DOCTYPE r [<!ENTITY a 'aaaaaaaaaa'>";
    std::string previous = "a";
    for (char c = 'b'; c <= 'k'; ++c) {
        std::string references;
        for (int i = 0; i < 10; ++i) references += "&" + previous + ";";
        bomb += std::string("<!ENTITY ") + c + " '" + references + "'>";
        previous = std::string(1, c);
    }
    bomb += "]><r>&" + previous + ";</r>";
    auto doc = parseXML(bomb);
    // Parsing may refuse the document outright, so the bound is checked only when a root element
    // was read.
    if (doc && doc->rootElement()) {
        EXPECT_LT(doc->rootElement()->stringValue().value_or("").size(), 10000000u);
        EXPECT_NO_THROW(doc->rootElement()->XMLString());
    }
}

}  // namespace
