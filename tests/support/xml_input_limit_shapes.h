// Documents past the bounds of platform/foundation/xml_input_limits.h, by small means.
// Entity substitution of about two megabytes from a few kilobytes of entity text, in the
// shapes that reach it: one entity used many times, several entities that are each small
// enough, entities inside entities, and references in attribute values; one document
// substitutes well inside the bound and must read. A tag of a given number of attributes,
// for the attribute bound; documents of many distinct names of each kind, for the bound on
// names; and nested namespace declarations, for the bound on those in scope.
//
//   for (const auto& shape : entityShapes("<rss><channel><title>", "</title></channel></rss>"))
//       ...shape.document...
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct EntityShape {
    const char* name;
    std::string document;
    bool refused;
    std::size_t substituted;  // the text the references make, when read
};

inline std::string entityReferences(const std::string& name, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "&" + name + ";";
    return out;
}

// Each shape's references stand between `open` and `close` (text of an element there).
inline std::vector<EntityShape> entityShapes(std::string_view open, std::string_view close) {
    auto document = [&](const std::string& declarations, const std::string& body) {
        return "<!DOCTYPE r [" + declarations + "]>" + std::string(open) + body + std::string(close);
    };
    auto entity = [](const std::string& name, const std::string& text) {
        return "<!ENTITY " + name + " \"" + text + "\">";
    };
    const std::string k64(64 << 10, 'x'), k1(1 << 10, 'y');
    return {
        {"OneEntityManyTimes", document(entity("e", k64), entityReferences("e", 32)), true, 32 * k64.size()},
        {"TwoEntitiesEachWithinAnyOneBound",
         document(entity("e", k64) + entity("f", k64), entityReferences("e", 16) + entityReferences("f", 16)), true,
         32 * k64.size()},
        {"EntitiesInsideEntities", document(entity("e", k1) + entity("f", entityReferences("e", 64)),
                                            entityReferences("f", 32)),
         true, 32 * 64 * k1.size()},
        {"InAnAttributeValue", document(entity("e", k64), "<x k=\"" + entityReferences("e", 32) + "\"/>"), true,
         32 * k64.size()},
        {"WellInside", document(entity("e", k1) + entity("nbsp", "&#160;"),
                                entityReferences("e", 100) + entityReferences("nbsp", 1000)),
         false, 100 * k1.size() + 2000},
    };
}

// A start tag `<name` with `count` distinct attributes, left open for the caller to close.
inline std::string tagWithAttributes(const std::string& name, std::size_t count) {
    std::string tag = "<" + name;
    for (std::size_t i = 0; i < count; ++i) tag += " a" + std::to_string(i) + "=\"\"";
    return tag;
}

struct NameShape {
    const char* name;
    std::string document;
};

// Documents of `count` distinct names of each kind the reader keeps (a few more for some),
// each kind in a document of its own; `open` and `close` stand around them (an element
// and its end, holding the rest).
inline std::vector<NameShape> distinctNameShapes(std::size_t count, std::string_view open, std::string_view close) {
    auto each = [&](auto piece) {
        std::string out(open);
        for (std::size_t i = 0; i < count; ++i) out += piece(std::to_string(i));
        return out + std::string(close);
    };
    std::string declared = "<!DOCTYPE r [<!ELEMENT r (e";
    for (std::size_t i = 0; i < count; ++i) declared += "|e" + std::to_string(i);
    declared += ")>]>";
    return {
        {"AttributeNames", each([](const std::string& i) {
             return i.back() == '0' ? "<item a" + i + "=\"\"" : i.back() == '9' ? " a" + i + "=\"\"/>" : " a" + i + "=\"\"";
         })},
        {"ElementNames", each([](const std::string& i) { return "<e" + i + "/>"; })},
        {"NamespacePrefixes", each([](const std::string& i) { return "<i xmlns:p" + i + "=\"u\"/>"; })},
        {"NamespaceURIs", each([](const std::string& i) { return "<i xmlns=\"urn:u" + i + "\"/>"; })},
        {"InstructionTargets", each([](const std::string& i) { return "<?p" + i + "?>"; })},
        {"EntityReferences", each([](const std::string& i) { return "&e" + i + ";"; })},
        {"IDs", each([](const std::string& i) { return "<i xml:id=\"i" + i + "\"/>"; })},
        {"DeclaredNames", declared + std::string(open) + std::string(close)},
    };
}

// `levels` nested elements that each declare `perLevel` prefixes, around `uses` elements
// named with a prefix declared outside them all: every use looks through all of them.
inline std::string nestedNamespaces(std::size_t levels, std::size_t perLevel, std::size_t uses) {
    std::string out = "<r xmlns:p=\"urn:p\">";
    for (std::size_t level = 0; level < levels; ++level) {
        out += "<n";
        for (std::size_t k = 0; k < perLevel; ++k) out += " xmlns:q" + std::to_string(k) + "=\"urn:q\"";
        out += ">";
    }
    for (std::size_t i = 0; i < uses; ++i) out += "<p:x p:y=\"\"/>";
    for (std::size_t level = 0; level < levels; ++level) out += "</n>";
    return out + "</r>";
}

}  // namespace testsupport
