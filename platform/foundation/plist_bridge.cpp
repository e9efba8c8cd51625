#include "platform/foundation/plist_bridge.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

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
            // The iterator walks the children in order; indexing would restart from the front.
            plist_array_iter it = nullptr;
            plist_array_new_iter(node, &it);
            bool ok = true;
            for (;;) {
                plist_t child = nullptr;
                plist_array_next_item(node, it, &child);
                if (!child) break;
                Value item;
                if (!fromNodeAt(child, item, uidsAsIntegers, depth + 1)) {
                    ok = false;
                    break;
                }
                items.push_back(std::move(item));
            }
            std::free(it);
            if (!ok) return false;
            out = Value(std::move(items));
            return true;
        }
        case PLIST_DICT: {
            Dictionary dict;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            bool ok = true;
            for (;;) {
                char* key = nullptr;
                plist_t child = nullptr;
                plist_dict_next_item(node, it, &key, &child);
                if (!child) {
                    std::free(key);
                    break;
                }
                Value item;
                ok = key && fromNodeAt(child, item, uidsAsIntegers, depth + 1);
                if (ok) dict.set(key, std::move(item));
                std::free(key);
                if (!ok) break;
            }
            std::free(it);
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

bool binaryStringsHaveNoNul(const std::uint8_t* p, std::size_t size) {
    constexpr std::size_t kHeader = 8, kTrailer = 32;
    if (size < kHeader + kTrailer) return true;
    const std::uint8_t* trailer = p + size - kTrailer;
    unsigned offsetSize = trailer[6];
    std::uint64_t count = readBigEndian(trailer + 8, 8);
    std::uint64_t table = readBigEndian(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || table >= size || count > (size - table) / offsetSize) return true;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t offset = readBigEndian(p + table + i * offsetSize, offsetSize);
        if (offset >= size) continue;
        unsigned type = p[offset] >> 4;
        std::uint64_t n = p[offset] & 0x0F;
        std::size_t pos = std::size_t(offset) + 1;
        if (type != 0x5 && type != 0x6 && type != 0x7) continue;  // ASCII, UTF-16, UTF-8 strings
        if (n == 0x0F) {  // the length follows as an integer object
            if (pos >= size || (p[pos] >> 4) != 0x1) continue;
            unsigned bytes = 1u << (p[pos] & 0x0F);
            if (bytes > 8 || pos + 1 + bytes > size) continue;
            n = readBigEndian(p + pos + 1, bytes);
            pos += 1 + bytes;
        }
        if (n > size) continue;
        std::uint64_t length = type == 0x6 ? n * 2 : n;
        if (pos + length > size) continue;
        if (type == 0x6) {
            for (std::uint64_t j = 0; j < n; ++j)
                if (p[pos + 2 * j] == 0 && p[pos + 2 * j + 1] == 0) return false;
        } else if (std::memchr(p + pos, 0, std::size_t(length))) {
            return false;
        }
    }
    return true;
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
