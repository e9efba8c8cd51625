// format(): the platform's string formatting. printf conversions (%d %i %u %x %X %o %c %s
// %f %e %g %p %% with flags, width, precision, '*' and length modifiers, which are
// accepted and ignored because every argument knows its own size) plus %@, which prints
// any value: strings as they are, Values and anything with a description() by that
// description, pointers to such objects by what they point to, and null as "(null)".
// Numbers are written in the C locale whatever the process locale is. Field widths and
// precisions are bounded (4096 each, 64 KB for all of one call), so a format text from
// outside gives a result that grows no faster than the text and its arguments.
//
//   platform::format("%@ has %d entries (%.1f%%)", feed->title(), 12, 40.0)
//
// Thread-safe: it keeps no state.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/foundation/value.h"

namespace platform {

template <class T>
concept Describable = requires(const T& t) {
    { t.description() } -> std::convertible_to<std::string>;
};

// One argument of format(), captured by kind. Built implicitly from the call's arguments.
class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Real, Text, Pointer, Null };

    template <std::integral T>
    FormatArg(T v) {
        if constexpr (std::is_same_v<T, bool>) { kind_ = Kind::Signed; i_ = v; }
        else if constexpr (std::is_same_v<T, char>) { kind_ = Kind::Signed; i_ = static_cast<unsigned char>(v); }
        else if constexpr (std::is_signed_v<T>) { kind_ = Kind::Signed; i_ = v; }
        else { kind_ = Kind::Unsigned; u_ = v; }
    }
    template <std::floating_point T>
    FormatArg(T v) : kind_(Kind::Real), d_(double(v)) {}
    template <class E> requires std::is_enum_v<E>
    FormatArg(E v) : FormatArg(static_cast<std::underlying_type_t<E>>(v)) {}
    FormatArg(const char* s) : kind_(s ? Kind::Text : Kind::Null), text_(s ? s : "") {}
    FormatArg(char* s) : FormatArg(static_cast<const char*>(s)) {}
    FormatArg(const std::string& s) : kind_(Kind::Text), text_(s) {}
    FormatArg(std::string_view s) : kind_(Kind::Text), text_(s) {}
    FormatArg(const ValueString& s) : kind_(Kind::Text), text_(s.view()) {}
    FormatArg(std::nullptr_t) : kind_(Kind::Null) {}
    FormatArg(const Value& v) : kind_(v.isNull() ? Kind::Null : Kind::Text), text_(v.description()) {
        if (v.isInteger()) { kind_ = Kind::Signed; i_ = v.asInteger(); }
        else if (v.isReal()) { kind_ = Kind::Real; d_ = v.asReal(); }
    }
    template <Describable T>
    FormatArg(const T& t) : kind_(Kind::Text), text_(t.description()) {}
    template <class T>
    FormatArg(const std::shared_ptr<T>& p) : FormatArg(p.get()) {}
    template <class T>
    FormatArg(T* p) : kind_(p ? Kind::Pointer : Kind::Null), ptr_(p) {
        if constexpr (Describable<T>) {
            if (p) text_ = p->description();
            hasText_ = p != nullptr;
        }
    }

    Kind kind() const { return kind_; }
    std::int64_t asSigned() const;
    std::uint64_t asUnsigned() const;
    double asReal() const;
    const void* pointer() const { return ptr_; }
    // The text %@ prints.
    std::string objectText() const;
    // The text %s prints.
    std::string cText() const;

private:
    Kind kind_ = Kind::Null;
    std::int64_t i_ = 0;
    std::uint64_t u_ = 0;
    double d_ = 0;
    std::string text_;
    const void* ptr_ = nullptr;
    bool hasText_ = true;
};

std::string formatArgs(std::string_view fmt, const FormatArg* args, std::size_t count);

template <class... Args>
std::string format(std::string_view fmt, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return formatArgs(fmt, nullptr, 0);
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return formatArgs(fmt, list, sizeof...(Args));
    }
}

}  // namespace platform
