#include <gtest/gtest.h>

#include "src/formats/xml_document.h"
#include "src/formats/xml_namespace_node.h"
#include "xml_fixtures.h"

namespace {

std::vector<std::string> stringValues(const CXMLNodes& nodes) {
    std::vector<std::string> out;
    for (const auto& n : nodes) out.push_back(n->stringValue().value_or("(none)"));
    return out;
}

class RSSQueries : public ::testing::Test {
protected:
    std::shared_ptr<CXMLDocument> doc = parseXML(kRSSFeed);
};

TEST_F(RSSQueries, FindItemsAndTheirFields) {
    ASSERT_TRUE(doc);
    auto items = doc->nodesForXPath(".//item");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(stringValues(items[0]->nodesForXPath("title")), std::vector<std::string>{"First & foremost"});
    EXPECT_EQ(stringValues(doc->nodesForXPath("//item/link")),
              (std::vector<std::string>{"http://news.example.com/1", "http://news.example.com/2"}));
    EXPECT_EQ(stringValues(doc->nodesForXPath("//item/description")),
              (std::vector<std::string>{"<p>Body one</p>", "Plain <b>two</b>"}));
    auto url = items[0]->nodesForXPath(".//@url");
    ASSERT_EQ(url.size(), 1u);
    EXPECT_EQ(url[0]->kind(), CXMLAttributeKind);
    EXPECT_EQ(url[0]->stringValue(), "http://img.example.com/1.jpg");
}

TEST_F(RSSQueries, SameNodeGivesTheSameWrapperEveryWay) {
    auto first = doc->nodesForXPath("//item[1]/title");
    auto again = doc->nodesForXPath("/rss/channel/item/title");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(first[0].get(), again[0].get());

    auto item = doc->nodesForXPath("//item")[0];
    std::shared_ptr<CXMLNode> viaChildren;
    for (const auto& c : item->children())
        if (c->name() == "title") viaChildren = c;
    EXPECT_EQ(viaChildren.get(), first[0].get());
    EXPECT_EQ(item->childAtIndex(1).get(), first[0].get());  // text, then title
    EXPECT_EQ(doc->rootElement().get(), doc->nodesForXPath("/rss")[0].get());
    EXPECT_EQ(doc->nodesForXPath("/")[0].get(), doc.get());
    EXPECT_EQ(first[0]->rootDocument().get(), doc.get());
}

TEST_F(RSSQueries, NamespacedQueriesNeedTheirMapping) {
    EXPECT_TRUE(doc->nodesForXPath("//dc:creator").empty());
    auto creators = doc->nodesForXPathNamespaceMappings("//dc:creator", {{"dc", "http://purl.org/dc/elements/1.1/"}});
    EXPECT_EQ(stringValues(creators), (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(creators[0]->name(), "creator");
    EXPECT_EQ(creators[0]->prefix(), "dc");
    EXPECT_EQ(creators[0]->URI(), "http://purl.org/dc/elements/1.1/");
    EXPECT_TRUE(doc->nodesForXPathNamespaceMappings("//x:creator", {{"x", "urn:other"}}).empty());
}

TEST_F(RSSQueries, NonNodeResultsAndBadExpressionsGiveEmptyArrays) {
    for (const char* xpath : {"//nothing", "count(//item)", "string(//title)", "1 = 1", "//item[", "", "$undefined",
                              "unknown-function()", "//dc:creator"}) {
        platform::Error error;
        EXPECT_TRUE(doc->nodesForXPath(xpath, &error).empty()) << xpath;
        EXPECT_FALSE(error.isSet());
    }
}

TEST_F(RSSQueries, ParentIsOnlyTheWrapperAlreadyMade) {
    auto title = doc->nodesForXPath("//item[2]/title")[0];
    EXPECT_EQ(title->parent(), nullptr);
    auto item = doc->nodesForXPath("//item[2]")[0];
    EXPECT_EQ(title->parent().get(), item.get());
}

TEST_F(RSSQueries, NamespaceNodesComeBackAsTheirOwnRecords) {
    auto namespaces = doc->nodesForXPath("/rss/namespace::dc");
    ASSERT_EQ(namespaces.size(), 1u);
    auto ns = namespaces[0];
    doc.reset();  // the record is the node's own, not the query's
    EXPECT_EQ(ns->kind(), CXMLNamespaceKind);
    EXPECT_EQ(ns->name(), "dc");
    EXPECT_EQ(ns->stringValue(), "http://purl.org/dc/elements/1.1/");
    EXPECT_EQ(ns->XMLString(), "");
}

TEST_F(RSSQueries, RelativeQueriesStartAtTheNode) {
    auto second = doc->nodesForXPath("//item")[1];
    EXPECT_EQ(stringValues(second->nodesForXPath("./title")), std::vector<std::string>{"Second"});
    EXPECT_EQ(stringValues(second->nodesForXPath("preceding-sibling::item/title")),
              std::vector<std::string>{"First & foremost"});
}

}  // namespace
