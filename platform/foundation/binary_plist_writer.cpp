#include "platform/foundation/binary_plist_writer.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/foundation/binary_plist_markers.h"
#include "platform/foundation/binary_plist_reader.h"
#include "platform/foundation/plist_bridge.h"
#include "platform/foundation/strings.h"

namespace platform::plist_bridge {

namespace {

// 1, 2, 4 or 8: the bytes a big-endian unsigned value needs.
unsigned bytesFor(std::uint64_t v) {
    if (v <= 0xFF) return 1;
    if (v <= 0xFFFF) return 2;
    if (v <= 0xFFFFFFFF) return 4;
    return 8;
}

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The number of objects the tree writes at most (equal strings counted each time), or
// nullopt when it nests deeper than the readers accept.
std::optional<std::uint64_t> objectBound(plist_t node, std::size_t depth) {
    if (depth > BinaryPlistReader::kMaxNesting) return std::nullopt;
    std::uint64_t count = 1;
    bool ok = true;
    switch (plist_get_node_type(node)) {
        case PLIST_ARRAY:
            ok = forEachArrayItem(node, [&](plist_t child) {
                auto n = objectBound(child, depth + 1);
                if (n) count += *n;
                return n.has_value();
            });
            break;
        case PLIST_DICT:
            ok = forEachDictionaryItem(node, [&](const char*, plist_t value) {
                auto n = objectBound(value, depth + 1);
                if (n) count += 1 + *n;
                return n.has_value();
            });
            break;
        default:
            break;
    }
    if (!ok) return std::nullopt;
    return count;
}

// Writes the objects children first, so that a container's references are known when it
// is written (the top object is the last); equal strings are written once. The memory it
// needs grows with the output and a stack of the references of the open containers, not
// with a copy of the tree: on a virtual machine the first touch of fresh pages costs more
// than the writing itself.
class Writer {
public:
    Writer(const PlistDates& dates, unsigned refSize) : dates_(dates), refSize_(refSize) {}

    Data bytes;
    std::vector<std::uint64_t> offsets;

    bool write(plist_t node, std::uint64_t& number) {
        switch (plist_get_node_type(node)) {
            case PLIST_STRING: {
                std::uint64_t length = 0;
                const char* text = plist_get_string_ptr(node, &length);
                return text && string(std::string_view(text, std::size_t(length)), number);
            }
            case PLIST_ARRAY: {
                const std::size_t first = refs_.size();
                bool ok = forEachArrayItem(node, [&](plist_t child) {
                    std::uint64_t n = 0;
                    if (!write(child, n)) return false;
                    refs_.push_back(n);
                    return true;
                });
                if (!ok) return false;
                number = begin();
                marker(object_type::kArray, refs_.size() - first);
                for (std::size_t i = first; i < refs_.size(); ++i) bigEndian(refs_[i], refSize_);
                refs_.resize(first);
                return true;
            }
            case PLIST_DICT: {
                // Keys and values pairwise on the stack; written keys first, then values.
                const std::size_t first = refs_.size();
                bool ok = forEachDictionaryItem(node, [&](const char* key, plist_t value) {
                    std::uint64_t k = 0, v = 0;
                    if (!string(key ? key : "", k) || !write(value, v)) return false;
                    refs_.push_back(k);
                    refs_.push_back(v);
                    return true;
                });
                if (!ok) return false;
                number = begin();
                marker(object_type::kDict, (refs_.size() - first) / 2);
                for (std::size_t i = first; i < refs_.size(); i += 2) bigEndian(refs_[i], refSize_);
                for (std::size_t i = first + 1; i < refs_.size(); i += 2) bigEndian(refs_[i], refSize_);
                refs_.resize(first);
                return true;
            }
            default:
                number = begin();
                return scalar(node);
        }
    }

    void bigEndian(std::uint64_t v, unsigned size) {
        for (unsigned i = size; i-- > 0;) bytes.push_back(std::uint8_t(v >> (8 * i)));
    }

private:
    // A new object starts here; its number.
    std::uint64_t begin() {
        offsets.push_back(bytes.size());
        return offsets.size() - 1;
    }

    void integer(std::uint64_t v) {
        unsigned size = bytesFor(v);
        bytes.push_back(std::uint8_t(object_type::kInt << 4 | std::countr_zero(size)));
        bigEndian(v, size);
    }

    // A marker with a count: in its low nibble, or 0xF and an integer object after it.
    void marker(std::uint8_t type, std::uint64_t count) {
        if (count < 15) {
            bytes.push_back(std::uint8_t(type << 4 | count));
            return;
        }
        bytes.push_back(std::uint8_t(type << 4 | 0xF));
        integer(count);
    }

    void real(std::uint8_t type, double v) {
        bytes.push_back(std::uint8_t(type << 4 | 3));  // 2^3 bytes
        bigEndian(std::bit_cast<std::uint64_t>(v), 8);
    }

    bool string(std::string_view text, std::uint64_t& number) {
        if (auto it = strings_.find(text); it != strings_.end()) {
            number = it->second;
            return true;
        }
        number = begin();
        bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii) {
            marker(object_type::kAscii, text.size());
            bytes.insert(bytes.end(), text.begin(), text.end());
        } else {
            if (!isValidUTF8(text)) return false;
            std::u16string units = utf8ToUTF16(text);
            marker(object_type::kUtf16, units.size());
            for (char16_t unit : units) bigEndian(unit, 2);
        }
        strings_.emplace(std::string(text), number);
        return true;
    }

    bool scalar(plist_t node) {
        switch (plist_get_node_type(node)) {
            case PLIST_BOOLEAN: {
                std::uint8_t value = 0;
                plist_get_bool_val(node, &value);
                bytes.push_back(value ? 0x09 : 0x08);
                return true;
            }
            case PLIST_UINT: {
                // As libplist writes it: 8 bytes for what does not fit 4, read back as the
                // same 64 bits (a negative number's two's complement).
                std::uint64_t value = 0;
                plist_get_uint_val(node, &value);
                integer(value);
                return true;
            }
            case PLIST_REAL: {
                double value = 0;
                plist_get_real_val(node, &value);
                real(object_type::kReal, value);
                return true;
            }
            case PLIST_DATE: {
                auto sinceReference = dates_.sinceReferenceOf(node);
                if (!sinceReference) return false;
                real(object_type::kDate, *sinceReference);
                return true;
            }
            case PLIST_DATA: {
                std::uint64_t length = 0;
                const char* data = plist_get_data_ptr(node, &length);
                marker(object_type::kData, length);
                if (length > 0) bytes.insert(bytes.end(), data, data + length);
                return true;
            }
            case PLIST_UID: {
                std::uint64_t value = 0;
                plist_get_uid_val(node, &value);
                unsigned size = bytesFor(value);
                bytes.push_back(std::uint8_t(object_type::kUid << 4 | (size - 1)));
                bigEndian(value, size);
                return true;
            }
            default:
                return false;
        }
    }

    const PlistDates& dates_;
    const unsigned refSize_;
    std::vector<std::uint64_t> refs_;
    std::unordered_map<std::string, std::uint64_t, StringHash, std::equal_to<>> strings_;
};

}  // namespace

std::optional<Data> binaryPlistBytes(plist_t root, const PlistDates& dates) {
    if (!root) return std::nullopt;
    auto bound = objectBound(root, 0);
    if (!bound) return std::nullopt;
    const unsigned refSize = bytesFor(*bound);
    Writer out(dates, refSize);
    out.bytes.reserve(64 + *bound * 8);
    out.offsets.reserve(*bound);
    constexpr std::string_view kMagic = "bplist00";
    out.bytes.insert(out.bytes.end(), kMagic.begin(), kMagic.end());
    std::uint64_t top = 0;
    if (!out.write(root, top)) return std::nullopt;
    const std::uint64_t table = out.bytes.size();
    const unsigned offsetSize = bytesFor(table);
    for (std::uint64_t offset : out.offsets) out.bigEndian(offset, offsetSize);
    // The trailer: six unused bytes, the two sizes, the object count, the top object, the
    // table's offset.
    out.bytes.insert(out.bytes.end(), 6, 0);
    out.bytes.push_back(std::uint8_t(offsetSize));
    out.bytes.push_back(std::uint8_t(refSize));
    out.bigEndian(out.offsets.size(), 8);
    out.bigEndian(top, 8);
    out.bigEndian(table, 8);
    return std::move(out.bytes);
}

std::optional<Data> binaryPlistBytesOrLibplist(plist_t root, const PlistDates& dates) {
    if (auto bytes = binaryPlistBytes(root, dates)) return bytes;
    char* out = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &out, &length);
    if (!out) return std::nullopt;
    Data data(reinterpret_cast<std::uint8_t*>(out), reinterpret_cast<std::uint8_t*>(out) + length);
    plist_to_bin_free(out);
    if (!dates.fillBinary(data.data(), data.size())) return std::nullopt;
    return data;
}

}  // namespace platform::plist_bridge
