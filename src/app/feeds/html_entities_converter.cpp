#include "src/app/feeds/html_entities_converter.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/foundation/strings.h"
#include "src/app/feeds/feed_text_scanning.h"

namespace {

// Looked up by the views the scanners find, without a key made of each.
struct ReferenceHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view reference) const { return std::hash<std::string_view>()(reference); }
};
using EntityTable = std::unordered_map<std::string, std::string, ReferenceHash, std::equal_to<>>;

// Most references map to the character HTML gives them; a few are flattened to ASCII on
// purpose (typographic apostrophe, en dash, no-break space) because list rows are drawn
// with plain text measurements.
const EntityTable& entityTable() {
    static const EntityTable* table = new EntityTable{
        {"&#038;", "&"},
        {"&#039;", "'"},
        {"&#34;", "\""},
        {"&#38;", "&"},
        {"&#39;", "'"},
        {"&#60;", "<"},
        {"&#62;", ">"},
        {"&#124;", "|"},
        {"&#160;", "\u00A0"},
        {"&#169;", "\u00A9"},
        {"&#196;", "\u00C4"},
        {"&#215;", "\u00D7"},
        {"&#220;", "\u00DC"},
        {"&#223;", "\u00DF"},
        {"&#228;", "\u00E4"},
        {"&#233;", "\u00E9"},
        {"&#246;", "\u00F6"},
        {"&#252;", "\u00FC"},
        {"&#8217;", "'"},
        {"&#8211;", "\u2013"},
        {"&#8212;", "\u2014"},
        {"&#8220;", "\u201C"},
        {"&#8221;", "\u201D"},
        {"&#8230;", "\u2026"},
        {"&#8243;", "\u2033"},
        {"&#8820;", ""},
        {"&#8821;", ""},
        {"&aacute;", "\u00E1"},
        {"&Aacute;", "\u00C1"},
        {"&acirc;", "\u00E2"},
        {"&agrave;", "\u00E0"},
        {"&Agrave;", "\u00C0"},
        {"&amp;", "&"},
        {"&apos;", "'"},
        {"&atilde;", "\u00E3"},
        {"&ccedil;", "\u00E7"},
        {"&copy;", "\u00A9"},
        {"&bull;", "\u2022"},
        {"&deg;", "\u00B0"},
        {"&eacute;", "\u00E9"},
        {"&Eacute;", "\u00C9"},
        {"&ecirc;", "\u00EA"},
        {"&euro;", "\u20AC"},
        {"&gt;", ">"},
        {"&hellip;", "\u2026"},
        {"&iacute;", "\u00ED"},
        {"&Iacute;", "\u00CD"},
        {"&iquest;", "\u00BF"},
        {"&laquo;", "\u00AB"},
        {"&ldquo;", "\u201C"},
        {"&lsquo;", "\u2018"},
        {"&lt;", "<"},
        {"&mdash;", "\u2014"},
        {"&middot;", "\u00B7"},
        {"&nbsp;", " "},
        {"&ndash;", "-"},
        {"&ntilde;", "\u00F1"},
        {"&oacute;", "\u00F3"},
        {"&ocirc;", "\u00F4"},
        {"&ordf;", "\u00AA"},
        {"&ordm;", "\u00BA"},
        {"&otilde;", "\u00F5"},
        {"&pound;", "\u00A3"},
        {"&quot;", "\""},
        {"&raquo;", "\u00BB"},
        {"&rdquo;", "\u201D"},
        {"&rsquo;", "'"},
        {"&sect;", "\u00A7"},
        {"&shy;", "-"},
        {"&sum;", "\u2211"},
        {"&uacute;", "\u00FA"},
        // Paragraph tags share the table but never match the reference pattern.
        {"<p>", ""},
        {"</p>", "\n\n"},
        {"</p>\n", "\n\n"},
    };
    return *table;
}

// The text with every reference replaced where it stands, in one pass; nothing when that
// could differ from replacing each reference in turn over the whole text. It cannot when
// no replacement makes or unmakes a reference: every reference is known, none is replaced
// by nothing (which would join the text on its two sides), and a replacement holds no
// character of a reference, but for an '&' that no reference character or ';' follows.
std::optional<std::string> convertedInOnePass(std::string_view text) {
    const EntityTable& table = entityTable();
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (auto found = nextCharacterReference(text, 0); found; found = nextCharacterReference(text, copied)) {
        std::string_view reference = *found;
        auto known = table.find(reference);
        if (known == table.end()) return std::nullopt;
        const std::string& replacement = known->second;
        if (replacement.empty()) return std::nullopt;
        std::size_t at = std::size_t(reference.data() - text.data());
        std::size_t end = at + reference.size();
        if (replacement == "&") {
            if (end < text.size() && (isReferenceCharacter(text[end]) || text[end] == ';')) return std::nullopt;
        } else if (std::any_of(replacement.begin(), replacement.end(),
                               [](char c) { return c == '&' || c == ';' || isReferenceCharacter(c); })) {
            return std::nullopt;
        }
        out.append(text, copied, at - copied);
        out += replacement;
        copied = end;
    }
    out.append(text, copied);
    return out;
}

}  // namespace

HTMLEntitiesConverter::HTMLEntitiesConverter() { entityTable(); }

std::string HTMLEntitiesConverter::convertEntiesInString(std::string_view string) const {
    // Without a '<' there is no image tag to rewrite, and the text is read as it stands.
    if (string.find('<') != std::string_view::npos) return converted(withSelfClosingImageTags(string));
    if (string.find('&') == std::string_view::npos) return std::string(string);
    if (auto inOnePass = convertedInOnePass(string)) return std::move(*inOnePass);
    return replacedOneAtATime(std::string(string));
}

std::string HTMLEntitiesConverter::converted(std::string text) const {
    if (text.find('&') == std::string::npos) return text;
    if (auto inOnePass = convertedInOnePass(text)) return std::move(*inOnePass);
    return replacedOneAtATime(std::move(text));
}

std::string HTMLEntitiesConverter::convertEntiesOneAtATime(std::string_view string) const {
    return replacedOneAtATime(withSelfClosingImageTags(string));
}

std::string HTMLEntitiesConverter::replacedOneAtATime(std::string result) const {
    // Each reference once, in the order of first appearance; every occurrence of it is
    // replaced in one go, those that an earlier replacement made included.
    std::vector<std::string> references;
    for (std::string_view reference : characterReferences(result))
        if (std::find(references.begin(), references.end(), reference) == references.end())
            references.emplace_back(reference);
    const EntityTable& table = entityTable();
    for (const std::string& reference : references) {
        auto known = table.find(reference);
        if (known == table.end()) {
            VNX_LOG("Please add this entity to our dictionary: %@", reference);
            continue;
        }
        result = platform::replaceOccurrences(result, reference, known->second);
    }
    return result;
}
