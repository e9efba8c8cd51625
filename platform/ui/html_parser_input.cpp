#include "platform/ui/html_parser_input.h"

#include "platform/foundation/strings.h"
#include "platform/foundation/text_encoding_decision.h"

namespace platform::html {

ParserInput parserInputFor(std::string_view html, const std::string& encoding) {
    TextEncodingDecision decision = pageTextEncoding(html, encoding);
    ParserInput input;
    if (decision.encoding == WebEncoding::UTF8 && !decision.isValidUTF8.has_value())
        decision.isValidUTF8 = isValidUTF8(html.substr(decision.markBytes));
    if (decision.isUTF8AsItCame()) {
        input.markBytes = decision.markBytes;
        return input;
    }
    input.converted = decodedText(html, decision);
    input.isConverted = true;
    return input;
}

}  // namespace platform::html
