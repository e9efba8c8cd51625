#include "platform/foundation/format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace platform {

namespace {

// A real read by an integer conversion (a format text from outside may ask for one):
// truncated, the nearest end of the range beyond it, NaN as 0.
std::int64_t integerOf(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return std::int64_t(d);
}

std::uint64_t unsignedOf(double d) {
    if (d >= 18446744073709551615.0) return UINT64_MAX;
    return d >= 0 ? std::uint64_t(d) : std::uint64_t(integerOf(d));  // a negative one wraps, as an int's does
}

}  // namespace

std::int64_t FormatArg::asSigned() const {
    switch (kind_) {
        case Kind::Signed: return i_;
        case Kind::Unsigned: return std::int64_t(u_);
        case Kind::Real: return integerOf(d_);
        case Kind::Pointer: return std::int64_t(reinterpret_cast<std::uintptr_t>(ptr_));
        default: return 0;
    }
}

std::uint64_t FormatArg::asUnsigned() const {
    switch (kind_) {
        case Kind::Signed: return std::uint64_t(i_);
        case Kind::Unsigned: return u_;
        case Kind::Real: return unsignedOf(d_);
        case Kind::Pointer: return reinterpret_cast<std::uintptr_t>(ptr_);
        default: return 0;
    }
}

double FormatArg::asReal() const {
    switch (kind_) {
        case Kind::Signed: return double(i_);
        case Kind::Unsigned: return double(u_);
        case Kind::Real: return d_;
        default: return 0;
    }
}

std::string FormatArg::objectText() const {
    switch (kind_) {
        case Kind::Null: return "(null)";
        case Kind::Text: return text_;
        case Kind::Signed: return std::to_string(i_);
        case Kind::Unsigned: return std::to_string(u_);
        case Kind::Real: return numberDescription(d_);
        case Kind::Pointer: {
            if (hasText_) return text_;
            char buf[32];
            std::snprintf(buf, sizeof buf, "<%p>", ptr_);
            return buf;
        }
    }
    return "";
}

std::string FormatArg::cText() const {
    if (kind_ == Kind::Null) return "(null)";
    return objectText();
}

namespace {

// Widths and precisions are bounded: a format text may come from outside (a downloaded
// strings file), and "%999999999d" must not make a gigabyte of blanks. No legitimate
// field comes near this.
constexpr int kMaxField = 4096;

struct Conversion {
    std::string flags;
    int width = -1;
    int precision = -1;
    char letter = 0;
};

// Bounded fields alone do not bound a call: a text of thousands of "%4096d" would still
// give megabytes. What the widths and precisions of one call add between them is bounded
// too; past that, further fields count as none.
constexpr int kMaxFieldsPerCall = 64 * 1024;

// Takes what `conv`'s width and (for a number) precision may add out of `budget`, cutting
// them to what is left.
void chargeFields(Conversion& conv, int& budget) {
    auto charge = [&](int& field) {
        if (field < 0) return;
        field = field <= budget ? field : budget > 0 ? budget : -1;
        if (field > 0) budget -= field;
    };
    charge(conv.width);
    // A string's precision only cuts it.
    if (conv.letter != 's' && conv.letter != 'S' && conv.letter != '@') charge(conv.precision);
}

// The digits at `i` as a field, read without overflow and bounded.
int readField(std::string_view fmt, std::size_t& i) {
    int value = 0;
    for (; i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9'; ++i) value = std::min(kMaxField, value * 10 + (fmt[i] - '0'));
    return value;
}

// A '*' field's argument: its size, bounded, and whether it was negative.
int fieldFromArgument(const FormatArg* a, bool& negative) {
    std::int64_t v = a ? a->asSigned() : 0;
    negative = v < 0;
    std::uint64_t magnitude = negative ? 0 - std::uint64_t(v) : std::uint64_t(v);
    return int(std::min<std::uint64_t>(magnitude, kMaxField));
}

std::string pad(std::string s, const Conversion& conv) {
    if (conv.width < 0 || int(s.size()) >= conv.width) return s;
    std::string fill(std::size_t(conv.width) - s.size(), ' ');
    return conv.flags.find('-') != std::string::npos ? s + fill : fill + s;
}

std::string printfOne(const Conversion& conv, const char* lengthAndConv, auto value) {
    // Appended piece by piece: GCC 12 at -O2 and above sees a possible overlap in
    // "." + std::string (an insert at the front) that cannot happen, and warns.
    std::string f = "%";
    f += conv.flags;
    if (conv.width >= 0) f += std::to_string(conv.width);
    if (conv.precision >= 0) {
        f += '.';
        f += std::to_string(conv.precision);
    }
    f += lengthAndConv;
    char small[128];
    int n = std::snprintf(small, sizeof small, f.c_str(), value);
    if (n < 0) return "";
    if (std::size_t(n) < sizeof small) return std::string(small, std::size_t(n));
    std::string big(std::size_t(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), f.c_str(), value);
    big.resize(std::size_t(n));
    return big;
}

}  // namespace

std::string formatArgs(std::string_view fmt, const FormatArg* args, std::size_t count) {
    std::string out;
    out.reserve(fmt.size() + 16 * count);
    std::size_t next = 0;
    auto take = [&]() -> const FormatArg* { return next < count ? &args[next++] : nullptr; };
    static const FormatArg missing(nullptr);
    int fieldBudget = kMaxFieldsPerCall;

    for (std::size_t i = 0; i < fmt.size(); ++i) {
        char c = fmt[i];
        if (c != '%') {
            out += c;
            continue;
        }
        std::size_t start = i++;
        if (i >= fmt.size()) { out += '%'; break; }
        if (fmt[i] == '%') { out += '%'; continue; }
        Conversion conv;
        while (i < fmt.size() && std::string_view("-+ #0'").find(fmt[i]) != std::string_view::npos) {
            if (fmt[i] != '\'') conv.flags += fmt[i];
            ++i;
        }
        if (i < fmt.size() && fmt[i] == '*') {
            bool negative;
            conv.width = fieldFromArgument(take(), negative);
            if (negative) conv.flags += '-';
            ++i;
        } else if (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
            conv.width = readField(fmt, i);
        }
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            if (i < fmt.size() && fmt[i] == '*') {
                bool negative;
                conv.precision = fieldFromArgument(take(), negative);
                if (negative) conv.precision = -1;  // as if none was given
                ++i;
            } else {
                conv.precision = readField(fmt, i);
            }
        }
        while (i < fmt.size() && std::string_view("hlqLjztI").find(fmt[i]) != std::string_view::npos) ++i;
        if (i >= fmt.size()) {
            out.append(fmt.substr(start));
            break;
        }
        conv.letter = fmt[i];
        chargeFields(conv, fieldBudget);
        std::size_t argsBefore = next;
        const FormatArg* a = take();
        if (!a) a = &missing;
        switch (conv.letter) {
            case 'd': case 'i': case 'D':
                out += printfOne(conv, "lld", (long long)a->asSigned());
                break;
            case 'u': case 'U':
                out += printfOne(conv, "llu", (unsigned long long)a->asUnsigned());
                break;
            case 'x': out += printfOne(conv, "llx", (unsigned long long)a->asUnsigned()); break;
            case 'X': out += printfOne(conv, "llX", (unsigned long long)a->asUnsigned()); break;
            case 'o': case 'O': out += printfOne(conv, "llo", (unsigned long long)a->asUnsigned()); break;
            case 'c': case 'C': out += printfOne(conv, "c", int(a->asSigned())); break;
            case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': {
                char letter[2] = {conv.letter, 0};
                out += printfOne(conv, letter, a->asReal());
                break;
            }
            case 'p': {
                const void* p = a->kind() == FormatArg::Kind::Pointer ? a->pointer()
                                                                       : reinterpret_cast<const void*>(a->asUnsigned());
                out += printfOne(conv, "p", p);
                break;
            }
            case 's': case 'S': {
                std::string s = a->cText();
                if (conv.precision >= 0 && std::size_t(conv.precision) < s.size()) s.resize(std::size_t(conv.precision));
                out += pad(std::move(s), conv);
                break;
            }
            case '@':
                out += pad(a->objectText(), conv);
                break;
            default:
                // An unknown conversion is written as it stands.
                out.append(fmt.substr(start, i - start + 1));
                next = argsBefore;
                break;
        }
    }
    return out;
}

}  // namespace platform
