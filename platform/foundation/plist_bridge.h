// Internal to the foundation library: conversion between Value and libplist's nodes,
// shared by the property-list serialisation and the keyed archiver. Not for other layers.
//
// Dates never pass through libplist's 32-bit date fields: the trees hold placeholders of a
// PlistDates table (plist_dates.h), which the serialisation fills in.
#pragma once

#include <plist/plist.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/foundation/binary_plist_layout.h"
#include "platform/foundation/plist_dates.h"
#include "platform/foundation/value.h"

namespace platform::plist_bridge {

struct NodeDeleter {
    void operator()(void* node) const { if (node) plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// A node tree for the value, its dates placeholders of `dates`; null (with the reason in
// `problem`) when the value holds a null or a string with a NUL character, which property
// lists cannot carry.
plist_t toNode(const Value& value, std::string* problem, PlistDates& dates);

// The value of a node tree whose dates are placeholders of `dates`. UIDs (archive
// references) become integers when `uidsAsIntegers`, else the conversion fails; so does
// nesting deeper than 512 levels.
bool fromNode(plist_t node, Value& out, bool uidsAsIntegers, const PlistDates& dates);

// libplist aborts on a dictionary key with a NUL character in a binary list (an assertion)
// and on deeply nested containers (its reader recurses), so binary bytes are screened
// first: false when a string object holds a NUL character or containers nest deeper than
// 512 levels (or in a cycle). Other damage is left for libplist to reject.
bool binaryPlistIsSafe(const std::uint8_t* bytes, std::size_t size);
// The first half of that screening on its own: no string object of the list holds a NUL.
bool binaryPlistStringsHaveNoNul(const BinaryLayout& layout);
// Its XML reader builds any depth, but freeing such a tree recurses: XML text whose
// dictionaries and arrays nest deeper than 512 levels is refused the same way.
bool xmlPlistIsSafe(const char* text, std::size_t size);

// Walks an array's children in order (indexing would restart from the front each time),
// calling `visit(child)` until it returns false. False when a visit did.
template <class Visit>
bool forEachArrayItem(plist_t array, Visit&& visit) {
    plist_array_iter it = nullptr;
    plist_array_new_iter(array, &it);
    bool ok = true;
    for (;;) {
        plist_t child = nullptr;
        plist_array_next_item(array, it, &child);
        if (!child) break;
        if (!visit(child)) {
            ok = false;
            break;
        }
    }
    std::free(it);
    return ok;
}

// Walks a dictionary's entries, calling `visit(key, child)` until it returns false; `key`
// (null when libplist has none) lives only for the call. False when a visit did.
template <class Visit>
bool forEachDictionaryItem(plist_t dictionary, Visit&& visit) {
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(dictionary, &it);
    bool ok = true;
    for (;;) {
        char* key = nullptr;
        plist_t child = nullptr;
        plist_dict_next_item(dictionary, it, &key, &child);
        if (child) ok = visit(static_cast<const char*>(key), child);
        std::free(key);
        if (!child || !ok) break;
    }
    std::free(it);
    return ok;
}

}  // namespace platform::plist_bridge
