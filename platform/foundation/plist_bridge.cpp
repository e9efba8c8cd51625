/*
 * Converts Value trees to libplist nodes and back, and screens raw XML and binary property lists
 * before libplist reads them. Both conversions recurse with a depth counter and give up past
 * kMaxDepth. Dates go through the caller's PlistDates table as placeholder nodes, not libplist's
 * own date values. The screens walk the input without recursion: the XML one counts open dict and
 * array tags, and the binary one checks string objects for NUL and measures container depth over a
 * BinaryLayout with an explicit stack.
 */
#include "platform/foundation/plist_bridge.h"

#include "platform/foundation/binary_plist_layout.h"
#include "platform/foundation/binary_plist_markers.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>
#include <algorithm>

namespace platform::plist_bridge {

namespace {

// One limit for all of them: the conversions fail past it, and the screens refuse text or bytes
// nesting beyond it.
constexpr int kMaxDepth = 512;

// Builds the node bottom-up. On any failure it frees what it has built and returns null, leaving
// the reason set where the failure happened in `problem`.
plist_t toNodeAt(const Value& v, std::string* problem, PlistDates& dates, int depth) {
    // Depth 0 is the top value, so a container whose child would sit at depth 513 fails.
    if (depth > kMaxDepth) {
        if (problem) *problem = "nesting too deep";
        return nullptr;
    }
    switch (v.type()) {
        case Value::Type::Null:
            if (problem) *problem = "a property list cannot hold null";
            return nullptr;
        case Value::Type::Bool: return plist_new_bool(v.asBool() ? 1 : 0);
        // libplist keeps every integer in one 64-bit field and writes negative ones signed.
        case Value::Type::Integer: return plist_new_uint(std::uint64_t(v.asInteger()));
        case Value::Type::Real: return plist_new_real(v.asReal());
        case Value::Type::String: {
            const std::string& s = v.asString();
            // c_str() would cut the string at its first NUL, so such a string is refused rather
            // than shortened.
            if (s.find('\0') != std::string::npos) {
                if (problem) *problem = "a property-list string cannot hold a NUL character";
                return nullptr;
            }
            return plist_new_string(s.c_str());
        }
        case Value::Type::Data: {
            const Data& d = v.asData();
            return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
        }
        case Value::Type::Date: return dates.placeholderFor(v.asDate());
        case Value::Type::Array: {
            plist_t node = plist_new_array();
            for (const Value& item : v.asArray()) {
                plist_t child = toNodeAt(item, problem, dates, depth + 1);
                if (!child) {
                    // plist_free releases the container with every child already appended; the
                    // failed child is null and was never appended.
                    plist_free(node);
                    return nullptr;
                }
                plist_array_append_item(node, child);
            }
            return node;
        }
        case Value::Type::Dictionary: {
            plist_t node = plist_new_dict();
            for (const auto& [key, item] : v.asDictionary()) {
                // A key holding a NUL is treated as a failed child. The key message is written
                // only when nothing set a reason first, so a deeper reason is kept.
                plist_t child = key.find('\0') == std::string::npos ? toNodeAt(item, problem, dates, depth + 1) : nullptr;
                if (!child) {
                    if (problem && problem->empty()) *problem = "a property-list key cannot hold a NUL character";
                    plist_free(node);
                    return nullptr;
                }
                // c_str() gives the whole key here, because it was checked for NUL above.
                plist_dict_set_item(node, key.c_str(), child);
            }
            return node;
        }
        case Value::Type::Object:
            // Objects are refused, and the message names their class.
            if (problem) *problem = "a property list cannot hold an object of class " + v.objectIf()->className();
            return nullptr;
    }
    // Reached only for a Type value outside the cases above.
    return nullptr;
}

// Fails on a null node, past the depth limit, on a UID when integers were not asked for, on a date
// the table has none for, and on any other node type. A failure inside a container fails the whole
// conversion.
bool fromNodeAt(plist_t node, Value& out, bool uidsAsIntegers, const PlistDates& dates, int depth) {
    if (!node || depth > kMaxDepth) return false;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(node, &b);
            out = Value(b != 0);
            return true;
        }
        case PLIST_UINT: {
            std::uint64_t u = 0;
            plist_get_uint_val(node, &u);
            // Reads the 64-bit field back as signed, undoing the cast in toNodeAt: -1 stored as
            // all ones comes back as -1.
            out = Value(static_cast<long long>(std::int64_t(u)));
            return true;
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            out = Value(d);
            return true;
        }
        case PLIST_STRING: {
            std::uint64_t length = 0;
            // The length comes from libplist, not from strlen. A null pointer gives an empty
            // string.
            const char* p = plist_get_string_ptr(node, &length);
            out = Value(std::string(p ? p : "", p ? std::size_t(length) : 0));
            return true;
        }
        case PLIST_DATA: {
            std::uint64_t length = 0;
            const char* p = plist_get_data_ptr(node, &length);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(p);
            // A null pointer gives empty Data, and `length` is not used.
            out = Value(p ? Data(bytes, bytes + length) : Data());
            return true;
        }
        case PLIST_DATE: {
            // The node is looked up among the placeholders of `dates`. Without a date there, the
            // conversion fails.
            auto date = dates.dateOf(node);
            if (!date) return false;
            out = Value(*date);
            return true;
        }
        case PLIST_UID: {
            // Without uidsAsIntegers a UID fails the conversion. With it, the UID's value converts
            // like an unsigned integer.
            if (!uidsAsIntegers) return false;
            std::uint64_t u = 0;
            plist_get_uid_val(node, &u);
            out = Value(static_cast<long long>(std::int64_t(u)));
            return true;
        }
        case PLIST_ARRAY: {
            Array items;
            // The size only reserves room. The walk goes through forEachArrayItem's iterator, not
            // by index.
            items.reserve(plist_array_get_size(node));
            bool ok = forEachArrayItem(node, [&](plist_t child) {
                Value item;
                if (!fromNodeAt(child, item, uidsAsIntegers, dates, depth + 1)) return false;
                items.push_back(std::move(item));
                return true;
            });
            if (!ok) return false;
            out = Value(std::move(items));
            return true;
        }
        case PLIST_DICT: {
            Dictionary dict;
            bool ok = forEachDictionaryItem(node, [&](const char* key, plist_t child) {
                Value item;
                // A null key fails the whole dictionary rather than dropping the entry.
                if (!key || !fromNodeAt(child, item, uidsAsIntegers, dates, depth + 1)) return false;
                dict.set(key, std::move(item));
                return true;
            });
            if (!ok) return false;
            out = Value(std::move(dict));
            return true;
        }
        default: return false;
    }
}

}  // namespace

// The top value starts at depth 0.
plist_t toNode(const Value& value, std::string* problem, PlistDates& dates) {
    return toNodeAt(value, problem, dates, 0);
}

bool fromNode(plist_t node, Value& out, bool uidsAsIntegers, const PlistDates& dates) {
    return fromNodeAt(node, out, uidsAsIntegers, dates, 0);
}

// Visits each object in the offset table and skips any whose offset or length cannot be read, or
// whose bytes run past the end. It returns false on the first string object holding a NUL.
bool binaryPlistStringsHaveNoNul(const BinaryLayout& b) {
    for (std::uint64_t i = 0; i < b.count; ++i) {
        auto offset = b.offsetOf(i);
        if (!offset) continue;
        // The high four bits of an object's marker byte give its type.
        unsigned type = b.p[*offset] >> 4;
        if (type != object_type::kAscii && type != object_type::kUtf16 && type != object_type::kUtf8) continue;
        std::uint64_t n;
        std::size_t pos;
        if (!b.lengthAt(*offset, n, pos)) continue;
        // UTF-16 lengths count code units of two bytes: n = 3 spans 6 bytes.
        std::uint64_t length = type == object_type::kUtf16 ? n * 2 : n;
        if (pos + length > b.size) continue;
        if (type == object_type::kUtf16) {
            // In UTF-16 only a unit with both bytes zero is a NUL; 'A', stored as 00 41, is not.
            for (std::uint64_t j = 0; j < n; ++j)
                if (b.p[pos + 2 * j] == 0 && b.p[pos + 2 * j + 1] == 0) return false;
        } else if (std::memchr(b.p + pos, 0, std::size_t(length))) {
            return false;
        }
    }
    return true;
}

namespace {

// Depth of the container graph from the top object, without recursion; a cycle counts as too deep.
bool nestingWithin(const BinaryLayout& b, std::size_t limit) {
    // A top index outside the table is left for libplist to reject.
    if (b.top >= b.count) return true;
    // One open container: where its child references start, how many there are, how many have been
    // visited, and the deepest child height seen so far.
    struct Frame {
        std::uint64_t index;
        std::size_t refs;       // where the child references start
        std::uint64_t total;    // number of references
        std::uint64_t next = 0;
        int deepest = 0;
    };
    // Per object: kUnknown before it is reached, kOpen while it is on the stack, then its height
    // (0 for anything that is not a walkable container).
    constexpr int kUnknown = -1, kOpen = -2;
    std::vector<int> depth(std::size_t(b.count), kUnknown);
    std::vector<Frame> stack;
    // Records a non-container, an unreadable container or one whose references run past the end as
    // height 0. Otherwise it pushes a frame, failing when the stack already holds `limit` frames.
    auto open = [&](std::uint64_t index) -> bool {
        auto offset = b.offsetOf(index);
        unsigned type = offset ? b.p[*offset] >> 4 : 0;
        std::uint64_t n = 0;
        std::size_t pos = 0;
        bool container = offset &&
                         (type == object_type::kArray || type == object_type::kOrderedSet || type == object_type::kSet ||
                          type == object_type::kDict) &&
                         b.lengthAt(*offset, n, pos);
        if (container && type == object_type::kDict) n *= 2;  // keys, then values
        if (!container || pos + n * b.refSize > b.size) {
            depth[std::size_t(index)] = 0;
            return true;
        }
        if (stack.size() >= limit) return false;
        depth[std::size_t(index)] = kOpen;
        stack.push_back({index, pos, n});
        return true;
    };
    if (!open(b.top)) return false;
    while (!stack.empty()) {
        Frame& f = stack.back();
        // Every child has been visited. The container's height is one more than its deepest child,
        // and it is passed up to the parent's frame.
        if (f.next == f.total) {
            depth[std::size_t(f.index)] = f.deepest + 1;
            int d = f.deepest + 1;
            stack.pop_back();
            if (!stack.empty()) stack.back().deepest = std::max(stack.back().deepest, d);
            continue;
        }
        // Each reference is a big-endian integer refSize bytes wide.
        std::uint64_t child = readBigEndian(b.p + f.refs + f.next * b.refSize, b.refSize);
        ++f.next;
        if (child >= b.count) continue;  // libplist rejects it
        int known = depth[std::size_t(child)];
        // Reaching a container that is still open means a cycle, which is refused.
        if (known == kOpen) return false;
        // An object already measured (shared by several parents) is not walked again; its height
        // is reused.
        if (known >= 0) {
            f.deepest = std::max(f.deepest, known);
            continue;
        }
        if (!open(child)) return false;  // `f` may be stale from here on
    }
    // The stack limit misses depth reached through reuse: an object measured from a shallow parent
    // can later sit under a deep one. Comparing the top's height covers that case.
    return depth[std::size_t(b.top)] <= int(limit);
}

}  // namespace

// Scans tags without parsing them. Comments and CDATA are skipped whole, and `open` tracks the
// dict and array levels. Text that cannot be scanned to the end passes, because libplist rejects
// it.
bool xmlPlistIsSafe(const char* p, std::size_t size) {
    std::string_view text(p, size);
    std::vector<bool> open;  // true: <dict>, false: <array>
    // True when `name` starts at i and is followed by '>', '/' or whitespace, so <dictionary> or
    // <arrays> do not match.
    auto nameAt = [&](std::size_t i, std::string_view name) {
        if (text.compare(i, name.size(), name) != 0) return false;
        std::size_t after = i + name.size();
        return after < text.size() && (text[after] == '>' || text[after] == '/' || text[after] == ' ' ||
                                       text[after] == '\t' || text[after] == '\n' || text[after] == '\r');
    };
    std::size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos) {
        if (text.compare(i, 4, "<!--") == 0) {
            std::size_t end = text.find("-->", i + 4);
            if (end == std::string_view::npos) return true;  // unterminated: libplist rejects it
            i = end + 3;
            continue;
        }
        if (text.compare(i, 9, "<![CDATA[") == 0) {
            std::size_t end = text.find("]]>", i + 9);
            if (end == std::string_view::npos) return true;
            i = end + 3;
            continue;
        }
        std::size_t close = text.find('>', i);
        if (close == std::string_view::npos) return true;
        // <dict/> or <array/> opens no level.
        bool selfClosing = text[close - 1] == '/';
        if (text.compare(i, 2, "</") == 0) {
            bool dict = nameAt(i + 2, "dict");
            // Only a matching end tag closes a level; anything else leaves the count high.
            if ((dict || nameAt(i + 2, "array")) && !open.empty() && open.back() == dict) open.pop_back();
        } else if (!selfClosing && (nameAt(i + 1, "dict") || nameAt(i + 1, "array"))) {
            // Records which kind opened, so </array> cannot close a <dict>.
            open.push_back(nameAt(i + 1, "dict"));
            // The 513th open level is refused.
            if (open.size() > std::size_t(kMaxDepth)) return false;
        }
        i = close + 1;
    }
    return true;
}

bool binaryPlistIsSafe(const std::uint8_t* p, std::size_t size) {
    auto b = BinaryLayout::of(p, size);
    if (!b) return true;  // damaged: libplist rejects it
    // The depth walk runs only after the strings pass.
    return binaryPlistStringsHaveNoNul(*b) && nestingWithin(*b, std::size_t(kMaxDepth));
}

}  // namespace platform::plist_bridge
