#include "src/ads/google/gad_double_click_body.h"

#include <cctype>

namespace {

std::string trimPunctuation(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::ispunct(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::ispunct(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// The value sits inside a single-quoted attribute of the body tag: a quote would end the
// attribute and let the page's value add attributes (handlers) of its own, and an angle
// bracket would end the tag.
std::string withoutAttributeEnds(std::string text) {
    std::erase_if(text, [](char c) { return c == '\'' || c == '<' || c == '>'; });
    return text;
}

}  // namespace

std::string fixDoubleClickBody(const std::string& html, const std::string& style) {
    std::size_t body = html.find("<body");
    if (body == std::string::npos) return html;
    std::string attributes = " leftmargin='0' topmargin='0' marginwidth='0' marginheight='0' style='";
    std::string trimmed = withoutAttributeEnds(trimPunctuation(style));
    if (!trimmed.empty()) attributes += trimmed + "; ";
    attributes += "margin:0; padding:0;'";
    std::string fixed = html;
    fixed.insert(body + 5, attributes);
    return fixed;
}
