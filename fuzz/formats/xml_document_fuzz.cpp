// Fuzzes the XML document model: parses arbitrary bytes (leniently, in an encoding picked
// by the first byte, and strictly as a string), walks every node, queries with XPath,
// serialises, copies, and uses a node after its document is gone.
//   cmake --preset fuzz -B build/fuzz && cmake --build build/fuzz --target xml_document_fuzz
//   build/fuzz/fuzz/formats/xml_document_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/foundation/exception.h"
#include "src/formats/xml_document.h"
#include "src/formats/xml_namespace_node.h"

namespace {

void visit(const std::shared_ptr<CXMLNode>& node, int depth, std::size_t& budget) {
    if (!node || depth > 64 || budget == 0) return;
    --budget;
    node->kind();
    node->name();
    node->URI();
    node->prefix();
    node->stringValue();
    node->XMLString();
    node->level();
    node->index();
    node->parent();
    node->rootDocument();
    if (auto element = std::dynamic_pointer_cast<CXMLElement>(node))
        for (const auto& a : element->attributes()) visit(a, depth + 1, budget);
    for (const auto& c : node->children()) visit(c, depth + 1, budget);
}

constexpr const char* kQueries[] = {".//item", "//*", "//@*", "//text()", "/rss/channel/title", "namespace::*",
                                    "//node()[last()]", "//processing-instruction()", "//comment()"};

const platform::StringEncoding kEncodings[] = {platform::StringEncoding::UTF8, platform::StringEncoding::ISOLatin1,
                                               platform::StringEncoding::UTF16, platform::StringEncoding::WindowsCP1256,
                                               platform::StringEncoding::ASCII};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    platform::StringEncoding encoding = kEncodings[bytes[0] % std::size(kEncodings)];
    platform::Data data(bytes + 1, bytes + size);
    std::shared_ptr<CXMLNode> kept;
    {
        auto doc = CXMLDocument::createWithDataEncodingOptions(data, encoding, 0);
        if (doc) {
            std::size_t budget = 2000;
            visit(doc, 0, budget);
            for (const char* q : kQueries) {
                auto nodes = doc->nodesForXPath(q);
                for (const auto& n : nodes) n->XMLString();
                if (!nodes.empty()) kept = nodes.back();
            }
            doc->XMLData();
            doc->description();
            if (auto root = doc->rootElement()) root->copy();
            doc->copy();
        }
    }
    // Namespace nodes own their record; every other node must refuse to be used now.
    if (kept && !std::dynamic_pointer_cast<CXMLNamespaceNode>(kept)) {
        try {
            kept->stringValue();
            __builtin_trap();  // a node must not outlive its document
        } catch (const platform::AssertionFailure&) {
        }
    }
    auto strict = CXMLDocument::createWithXMLStringOptions(
        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), 0);
    if (strict) {
        std::size_t budget = 500;
        visit(strict, 0, budget);
    }
    return 0;
}
