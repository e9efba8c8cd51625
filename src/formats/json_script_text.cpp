/*
 * Copies the serializer's output byte by byte, replacing each three-byte UTF-8 sequence of U+2028
 * or U+2029 with its six-character escape.
 */
#include "src/formats/json_script_text.h"

#include "src/formats/json_serializer.h"

std::string scriptJSONText(const platform::Value& value) {
    std::string json = CJSONSerializer::serializer()->serializeObject(value);
    // In the serializer's output these bytes only ever stand inside strings.
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (json.compare(i, 3, "\xE2\x80\xA8") == 0 || json.compare(i, 3, "\xE2\x80\xA9") == 0) {
            // The third byte alone tells the two characters apart; i += 2 plus the loop's ++i
            // skips the whole sequence.
            out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
            continue;
        }
        out += json[i];
    }
    return out;
}
