// Fuzzes the XML document model: parses arbitrary bytes (leniently, in an encoding picked
// by the first byte, and strictly as a string), walks every node, queries with XPath,
// serialises, copies, and uses a node after its document is gone. With the first byte's
// high bit set the bytes follow an XML declaration naming an encoding (known, unknown or
// misspelt, picked by the first byte too), written in the given encoding's code units, as
// feeds declare theirs.
//   cmake --preset fuzz && cmake --build --preset fuzz --target xml_document_fuzz
//   scripts/fuzz xml_document_fuzz 60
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

const char* const kDeclaredEncodings[] = {"x-bogus", "u16",        "UTF-16",       "utf-8",
                                          "ISO-8859-1", "windows-1256", "UTF-16BE", ""};

// The declaration and the bytes as one document, in the code units the given encoding
// reads: two bytes a character for UTF-16 (in the order the first byte's bit 6 picks).
platform::Data declared(std::uint8_t selector, platform::StringEncoding encoding, const std::uint8_t* bytes,
                        std::size_t size) {
    std::string text = std::string("<?xml version=\"1.0\" encoding=\"") + kDeclaredEncodings[(selector >> 3) & 7] + "\"?>";
    text.append(reinterpret_cast<const char*>(bytes), size);
    if (encoding != platform::StringEncoding::UTF16) return platform::Data(text.begin(), text.end());
    const bool bigEndian = selector & 0x40;
    platform::Data wide;
    wide.reserve(text.size() * 2);
    for (char c : text) {
        wide.push_back(bigEndian ? 0 : std::uint8_t(c));
        wide.push_back(bigEndian ? std::uint8_t(c) : 0);
    }
    return wide;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    platform::StringEncoding encoding = kEncodings[(bytes[0] & 7) % std::size(kEncodings)];
    platform::Data data = bytes[0] & 0x80 ? declared(bytes[0], encoding, bytes + 1, size - 1)
                                          : platform::Data(bytes + 1, bytes + size);
    std::shared_ptr<CXMLNode> kept;
    {
        auto doc = CXMLDocument::createWithDataEncodingOptions(data, encoding, 0);
        if (doc) {
            std::size_t budget = 2000;
            visit(doc, 0, budget);
            for (const char* q : kQueries) {
                auto nodes = doc->nodesForXPath(q);
                for (const auto& n : nodes) n->XMLString();
                if (!nodes.empty()) kept = nodes[nodes.size() - 1];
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
