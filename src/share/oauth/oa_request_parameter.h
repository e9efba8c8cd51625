// OARequestParameter: one name and value of a request's query or form body, with the
// percent-escaped forms that go into a signed request.
//
// The escaped forms escape, as UTF-8, every character outside RFC 3986's unreserved set
// (letters, digits, "-", ".", "_", "~") exactly once, reserved ones included, so a request's
// parameters read back as the pairs that were set; the signature base string escapes the
// joined pairs once more, without unescaping them first.
//
// A value type.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

// `text` as UTF-8 with every character outside RFC 3986's unreserved set escaped, once:
// nothing is unescaped first, so "%26" comes out as "%2526".
std::string percentEscapedOnce(std::string_view text);

// A name or value of a form-encoded body (a service provider's token reply) decoded once:
// "+" is a blank, "%XX" the byte it names. nullopt for a "%" without two hex digits after it
// or for bytes that are not UTF-8.
std::optional<std::string> formDecoded(std::string_view text);

class OARequestParameter {
public:
    OARequestParameter(std::string name, std::string value) : name_(std::move(name)), value_(std::move(value)) {}
    static OARequestParameter requestParameterWithNameValue(std::string name, std::string value) {
        return OARequestParameter(std::move(name), std::move(value));
    }

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& value() const { return value_; }
    void setValue(std::string value) { value_ = std::move(value); }

    std::string URLEncodedName() const;
    std::string URLEncodedValue() const;
    // "name=value", both escaped.
    std::string URLEncodedNameValuePair() const;

    bool operator==(const OARequestParameter& o) const { return name_ == o.name_ && value_ == o.value_; }

private:
    std::string name_;
    std::string value_;
};
