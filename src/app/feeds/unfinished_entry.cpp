/*
 * Scans the body once, tag by tag, counting the item and entry elements still open and remembering
 * where the outermost open one began. If one is still open at the end, or the body stops inside a
 * tag, the body is cut just before that point; otherwise it is returned whole.
 */
#include "src/app/feeds/unfinished_entry.h"

#include <string_view>

namespace {

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
           c == '-' || c == '.';
}

// Only the local name is compared, so "rdf:item" and "atom:entry" count while "items" does not.
bool isEntryName(std::string_view name) {
    auto colon = name.rfind(':');
    std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
    return local == "item" || local == "entry";
}

}  // namespace

platform::Data withoutUnfinishedEntry(const platform::Data& body) {
    std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    std::size_t outermostStart = 0;  // the start tag of the outermost entry not yet closed
    int depth = 0;                   // entries open
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        std::string_view rest = text.substr(at);
        std::string_view skipTo;
        if (rest.starts_with("<!--")) skipTo = "-->";
        else if (rest.starts_with("<![CDATA[")) skipTo = "]]>";
        if (!skipTo.empty()) {
            auto end = text.find(skipTo, at);
            // depth keeps its value, so an entry that is open around a cut comment or CDATA
            // section is still dropped.
            if (end == std::string_view::npos) break;  // cut inside it
            at = end + skipTo.size();
            continue;
        }
        bool closing = rest.size() > 1 && rest[1] == '/';
        std::size_t nameStart = at + 1 + (closing ? 1 : 0);
        std::size_t nameEnd = nameStart;
        while (nameEnd < text.size() && isNameCharacter(text[nameEnd])) ++nameEnd;
        auto tagEnd = text.find('>', nameEnd);
        if (tagEnd == std::string_view::npos) {
            // Cut inside this tag: it closes nothing, and whatever it would open is lost.
            if (depth++ == 0) outermostStart = at;
            break;
        }
        if (isEntryName(text.substr(nameStart, nameEnd - nameStart))) {
            // A self-closing <item/> opens nothing and is not counted.
            bool empty = !closing && text[tagEnd - 1] == '/';
            if (closing && depth > 0)
                --depth;
            else if (!closing && !empty && depth++ == 0)
                outermostStart = at;
        }
        at = tagEnd + 1;
    }
    if (depth == 0) return body;
    // For "<rss><item>a</item><item><title>b", depth ends at 1 with outermostStart at the second
    // "<item", so "<rss><item>a</item>" is returned.
    return platform::Data(body.begin(), body.begin() + std::ptrdiff_t(outermostStart));
}
