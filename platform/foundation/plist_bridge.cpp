#include "platform/foundation/plist_bridge.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>
#include <algorithm>

namespace platform::plist_bridge {

namespace {

constexpr int kMaxDepth = 512;

plist_t toNodeAt(const Value& v, std::string* problem, int depth) {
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
        case Value::Type::Date: return dateNode(v.asDate());
        case Value::Type::Array: {
            plist_t node = plist_new_array();
            for (const Value& item : v.asArray()) {
                plist_t child = toNodeAt(item, problem, depth + 1);
                if (!child) {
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
                plist_t child = key.find('\0') == std::string::npos ? toNodeAt(item, problem, depth + 1) : nullptr;
                if (!child) {
                    if (problem && problem->empty()) *problem = "a property-list key cannot hold a NUL character";
                    plist_free(node);
                    return nullptr;
                }
                plist_dict_set_item(node, key.c_str(), child);
            }
            return node;
        }
    }
    return nullptr;
}

bool fromNodeAt(plist_t node, Value& out, bool uidsAsIntegers, int depth) {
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
            const char* p = plist_get_string_ptr(node, &length);
            out = Value(std::string(p ? p : "", p ? std::size_t(length) : 0));
            return true;
        }
        case PLIST_DATA: {
            std::uint64_t length = 0;
            const char* p = plist_get_data_ptr(node, &length);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(p);
            out = Value(p ? Data(bytes, bytes + length) : Data());
            return true;
        }
        case PLIST_DATE: out = Value(dateOfNode(node)); return true;
        case PLIST_UID: {
            if (!uidsAsIntegers) return false;
            std::uint64_t u = 0;
            plist_get_uid_val(node, &u);
            out = Value(static_cast<long long>(std::int64_t(u)));
            return true;
        }
        case PLIST_ARRAY: {
            Array items;
            items.reserve(plist_array_get_size(node));
            bool ok = forEachArrayItem(node, [&](plist_t child) {
                Value item;
                if (!fromNodeAt(child, item, uidsAsIntegers, depth + 1)) return false;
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
                if (!key || !fromNodeAt(child, item, uidsAsIntegers, depth + 1)) return false;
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

plist_t toNode(const Value& value, std::string* problem) { return toNodeAt(value, problem, 0); }

bool fromNode(plist_t node, Value& out, bool uidsAsIntegers) { return fromNodeAt(node, out, uidsAsIntegers, 0); }

namespace {

std::uint64_t readBigEndian(const std::uint8_t* p, unsigned bytes) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

}  // namespace

namespace {

struct BinaryLayout {
    const std::uint8_t* p;
    std::size_t size;
    unsigned offsetSize, refSize;
    std::uint64_t count, top, table;

    std::optional<std::size_t> offsetOf(std::uint64_t index) const {
        std::uint64_t offset = readBigEndian(p + table + index * offsetSize, offsetSize);
        if (offset >= size) return std::nullopt;
        return std::size_t(offset);
    }

    // The object's length field (the low nibble, or the integer object after it) and where
    // its contents start.
    bool lengthAt(std::size_t offset, std::uint64_t& n, std::size_t& pos) const {
        n = p[offset] & 0x0F;
        pos = offset + 1;
        if (n != 0x0F) return true;
        if (pos >= size || (p[pos] >> 4) != 0x1) return false;
        unsigned bytes = 1u << (p[pos] & 0x0F);
        if (bytes > 8 || pos + 1 + bytes > size) return false;
        n = readBigEndian(p + pos + 1, bytes);
        pos += 1 + bytes;
        return n <= size;
    }
};

bool stringsHaveNoNul(const BinaryLayout& b) {
    for (std::uint64_t i = 0; i < b.count; ++i) {
        auto offset = b.offsetOf(i);
        if (!offset) continue;
        unsigned type = b.p[*offset] >> 4;
        if (type != 0x5 && type != 0x6 && type != 0x7) continue;  // ASCII, UTF-16, UTF-8 strings
        std::uint64_t n;
        std::size_t pos;
        if (!b.lengthAt(*offset, n, pos)) continue;
        std::uint64_t length = type == 0x6 ? n * 2 : n;
        if (pos + length > b.size) continue;
        if (type == 0x6) {
            for (std::uint64_t j = 0; j < n; ++j)
                if (b.p[pos + 2 * j] == 0 && b.p[pos + 2 * j + 1] == 0) return false;
        } else if (std::memchr(b.p + pos, 0, std::size_t(length))) {
            return false;
        }
    }
    return true;
}

// Depth of the container graph from the top object, without recursion; a cycle counts as too deep.
bool nestingWithin(const BinaryLayout& b, std::size_t limit) {
    if (b.top >= b.count) return true;
    struct Frame {
        std::uint64_t index;
        std::size_t refs;       // where the child references start
        std::uint64_t total;    // number of references
        std::uint64_t next = 0;
        int deepest = 0;
    };
    constexpr int kUnknown = -1, kOpen = -2;
    std::vector<int> depth(std::size_t(b.count), kUnknown);
    std::vector<Frame> stack;
    auto open = [&](std::uint64_t index) -> bool {
        auto offset = b.offsetOf(index);
        unsigned type = offset ? b.p[*offset] >> 4 : 0;
        std::uint64_t n = 0;
        std::size_t pos = 0;
        bool container = offset && (type == 0xA || type == 0xB || type == 0xC || type == 0xD) && b.lengthAt(*offset, n, pos);
        if (container && type == 0xD) n *= 2;  // keys, then values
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
        if (f.next == f.total) {
            depth[std::size_t(f.index)] = f.deepest + 1;
            int d = f.deepest + 1;
            stack.pop_back();
            if (!stack.empty()) stack.back().deepest = std::max(stack.back().deepest, d);
            continue;
        }
        std::uint64_t child = readBigEndian(b.p + f.refs + f.next * b.refSize, b.refSize);
        ++f.next;
        if (child >= b.count) continue;  // libplist rejects it
        int known = depth[std::size_t(child)];
        if (known == kOpen) return false;
        if (known >= 0) {
            f.deepest = std::max(f.deepest, known);
            continue;
        }
        if (!open(child)) return false;  // `f` may be stale from here on
    }
    return depth[std::size_t(b.top)] <= int(limit);
}

}  // namespace

bool xmlPlistIsSafe(const char* p, std::size_t size) {
    std::string_view text(p, size);
    std::vector<bool> open;  // true: <dict>, false: <array>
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
        bool selfClosing = text[close - 1] == '/';
        if (text.compare(i, 2, "</") == 0) {
            bool dict = nameAt(i + 2, "dict");
            // Only a matching end tag closes a level; anything else leaves the count high.
            if ((dict || nameAt(i + 2, "array")) && !open.empty() && open.back() == dict) open.pop_back();
        } else if (!selfClosing && (nameAt(i + 1, "dict") || nameAt(i + 1, "array"))) {
            open.push_back(nameAt(i + 1, "dict"));
            if (open.size() > std::size_t(kMaxDepth)) return false;
        }
        i = close + 1;
    }
    return true;
}

bool binaryPlistIsSafe(const std::uint8_t* p, std::size_t size) {
    constexpr std::size_t kHeader = 8, kTrailer = 32;
    if (size < kHeader + kTrailer) return true;
    const std::uint8_t* trailer = p + size - kTrailer;
    BinaryLayout b{p, size, trailer[6], trailer[7], readBigEndian(trailer + 8, 8), readBigEndian(trailer + 16, 8),
                   readBigEndian(trailer + 24, 8)};
    if (b.offsetSize < 1 || b.offsetSize > 8 || b.refSize < 1 || b.refSize > 8 || b.table >= size ||
        b.count > (size - b.table) / b.offsetSize)
        return true;  // damaged: libplist rejects it
    return stringsHaveNoNul(b) && nestingWithin(b, std::size_t(kMaxDepth));
}

plist_t dateNode(Date date) {
    double s = date.timeIntervalSinceReferenceDate();
    if (std::isnan(s)) s = 0;
    double whole = std::floor(s);
    long usec = std::lround((s - whole) * 1e6);
    if (usec >= 1000000) {
        whole += 1;
        usec -= 1000000;
    }
    if (whole > double(INT32_MAX)) {
        whole = INT32_MAX;
        usec = 999999;
    } else if (whole < double(INT32_MIN)) {
        whole = INT32_MIN;
        usec = 0;
    }
    return plist_new_date(std::int32_t(whole), std::int32_t(usec));
}

Date dateOfNode(plist_t node) {
    std::int32_t sec = 0, usec = 0;
    plist_get_date_val(node, &sec, &usec);
    // libplist hands back the whole seconds rounded toward zero and the fraction's size,
    // so a fraction before 2001 counts backwards.
    double fraction = double(std::llabs(static_cast<long long>(usec)) % 1000000) / 1e6;
    double s = sec < 0 ? double(sec) - fraction : double(sec) + fraction;
    return Date::fromReferenceInterval(s);
}

}  // namespace platform::plist_bridge
