/*
 * Checks building XML trees in code rather than by parsing: making elements, namespace nodes and
 * processing instructions, joining them into documents, and the assertions that misuse raises. A
 * free tree joins a document when its root is given to documentWithRootElement or added under a
 * node already in one, and the wrapper made earlier is the one a later XPath query returns. A node
 * already placed in any tree must be copied before it is added elsewhere. XMLString writes one
 * node's markup, while XMLData writes the whole document after an XML declaration and ends with a
 * newline.
 */
#include <gtest/gtest.h>

#include "platform/foundation/exception.h"
#include "src/formats/xml_document.h"
#include "src/formats/xml_namespace_node.h"
#include "xml_fixtures.h"

namespace {

// Returns the reason of the platform::AssertionFailure that f throws, or a marker when none is
// thrown; other exception types are not caught.
std::string assertionOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const platform::AssertionFailure& e) {
        return e.reason();
    }
    return "(no assertion)";
}

TEST(XMLCreation, BuildsADocumentFromScratch) {
    auto root = CXMLNode::elementWithName("feed");
    auto doc = CXMLDocument::documentWithRootElement(root);
    EXPECT_EQ(doc->rootElement().get(), root.get());
    EXPECT_EQ(root->rootDocument().get(), doc.get());

    root->subelement("title")->setStringValue("News");
    auto entry = CXMLNode::elementWithNameStringValue("entry", "a");
    entry->setStringValue("b");  // appended: the earlier text stays
    entry->addChild(CXMLNode::elementWithName("img"));
    root->addChild(entry);
    // The two texts stay separate child nodes beside img, so the count is three even though they
    // are written together as 'ab'.
    EXPECT_EQ(entry->childCount(), 3u);
    // Adding entry under a root that already belongs to doc brings entry's subtree into doc as
    // well.
    EXPECT_EQ(entry->rootDocument().get(), doc.get());
    EXPECT_EQ(doc->XMLString(), "<feed><title>News</title><entry>ab<img/></entry></feed>");
    EXPECT_EQ(platform::stringFromData(doc->XMLData()),
              "<?xml version=\"1.0\"?>\n<feed><title>News</title><entry>ab<img/></entry></feed>\n");
    // The element made before the document joined it: same wrapper when found again.
    EXPECT_EQ(doc->nodesForXPath("//entry")[0].get(), entry.get());
}

TEST(XMLCreation, NamespacesAndProcessingInstructions) {
    auto element = CXMLNode::elementWithNameURI("feed", "http://www.w3.org/2005/Atom");
    EXPECT_EQ(element->URI(), "http://www.w3.org/2005/Atom");
    EXPECT_EQ(element->prefix(), std::nullopt);

    auto ns = CXMLNode::namespaceWithNameStringValue("geo", "http://www.w3.org/2003/01/geo/wgs84_pos#");
    EXPECT_EQ(ns->kind(), CXMLNamespaceKind);
    auto point = CXMLNode::elementWithName("point");
    point->addNamespace(ns);
    ns.reset();  // the element keeps its own declaration
    // The element has no prefix of its own; its prefix and URI come from the namespace node it now
    // declares.
    EXPECT_EQ(point->prefix(), "geo");
    EXPECT_EQ(point->URI(), "http://www.w3.org/2003/01/geo/wgs84_pos#");
    auto doc = CXMLDocument::documentWithRootElement(point);
    EXPECT_EQ(platform::stringFromData(doc->XMLData()),
              "<?xml version=\"1.0\"?>\n<geo:point xmlns:geo=\"http://www.w3.org/2003/01/geo/wgs84_pos#\"/>\n");

    auto pi = CXMLNode::processingInstructionWithNameStringValue("xml-stylesheet", "href='a.xsl'");
    EXPECT_EQ(pi->kind(), CXMLProcessingInstructionKind);
    doc->insertChildAtIndex(pi, 0);
    EXPECT_EQ(doc->childAtIndex(0).get(), pi.get());
    // Through XMLString the document writes only its root, here without prefix or declaration,
    // while XMLData below also writes the instruction at index 0 before the root.
    EXPECT_EQ(doc->XMLString(), "<point></point>");
    EXPECT_EQ(platform::stringFromData(doc->XMLData()),
              "<?xml version=\"1.0\"?>\n<?xml-stylesheet href='a.xsl'?>\n"
              "<geo:point xmlns:geo=\"http://www.w3.org/2003/01/geo/wgs84_pos#\"/>\n");
}

TEST(XMLCreation, ProgrammingErrorsAreAssertions) {
    auto doc = parseXML("<r><a/></r>");
    auto inDocument = doc->nodesForXPath("//a")[0];
    auto element = CXMLNode::elementWithName("e");
    EXPECT_EQ(assertionOf([&] { element->addChild(inDocument); }),
              "Cannot addChild with a node that already is part of a document. Copy it first!");
    EXPECT_EQ(assertionOf([&] { doc->addChild(inDocument); }),
              "Cannot addChild with a node that already is part of a document. Copy it first!");
    auto child = element->subelement("c");
    // A child made by subelement already counts as placed, even though its tree belongs to no
    // document.
    EXPECT_EQ(assertionOf([&] { element->addChild(child); }),
              "Cannot addChild with a node that already is part of a document. Copy it first!");
    // Making an ancestor, or the node itself, a child would form a cycle, so both are refused.
    EXPECT_EQ(assertionOf([&] { child->addChild(element); }), "Cannot addChild with a node that contains the new parent.");
    EXPECT_EQ(assertionOf([&] { element->addChild(element); }), "Cannot addChild with a node that contains the new parent.");
    auto plain = parseXML("<r>t</r>");
    EXPECT_EQ(assertionOf([&] { plain->nodesForXPath("/r/text()")[0]->setStringValue("x"); }), "TODO");
    EXPECT_EQ(assertionOf([&] { element->addNamespace(element); }), "addNamespace needs a namespace node");
}

TEST(XMLCreation, CopiedNodesCanBeAddedElsewhere) {
    auto source = parseXML("<r><item id='1'>one</item></r>");
    auto item = source->nodesForXPath("//item")[0];
    auto target = CXMLDocument::documentWithRootElement(CXMLNode::elementWithName("list"));
    // copy makes a free tree that no longer depends on source, so releasing source next leaves the
    // copy readable; attribute quotes come out as double quotes.
    target->rootElement()->addChild(item->copy());
    source.reset();
    EXPECT_EQ(target->XMLString(), "<list><item id=\"1\">one</item></list>");
}

TEST(XMLCreation, NodesOfAFreeTreeDetachWhenItsOwnerGoes) {
    std::shared_ptr<CXMLElement> child;
    {
        auto parent = CXMLNode::elementWithName("p");
        child = parent->subelement("c");
        child->setStringValue("x");
        EXPECT_EQ(parent->XMLString(), "<p><c>x</c></p>");
    }
    // The parent wrapper owned the free tree. Once it went out of scope, the child's libxml2 node
    // was let go, so reading through the kept child asserts.
    EXPECT_EQ(assertionOf([&] { child->stringValue(); }), "CXMLNode does not have attached libxml2 _node.");
}

TEST(XMLCreation, InsertChildPlacesBeforeTheIndex) {
    auto doc = CXMLDocument::documentWithRootElement(CXMLNode::elementWithName("root"));
    auto first = CXMLNode::processingInstructionWithNameStringValue("first", "");
    auto last = CXMLNode::processingInstructionWithNameStringValue("last", "");
    doc->insertChildAtIndex(first, 0);
    // Index 99 is past the two current children, so this instruction goes at the end; index 0 put
    // the other one before the root.
    doc->insertChildAtIndex(last, 99);
    std::vector<std::string> names;
    for (const auto& c : doc->children()) names.push_back(c->name().value_or(""));
    EXPECT_EQ(names, (std::vector<std::string>{"first", "root", "last"}));
    // Three wrappers are pooled: the root made before the document and the two instructions.
    EXPECT_EQ(doc->nodePool().size(), 3u);
}

}  // namespace
