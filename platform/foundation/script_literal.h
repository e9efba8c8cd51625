// Script literals: text made safe to stand as a string literal inside a page script, for
// every library that writes values into the scripts it hands to a web view (page function
// calls, request objects, bridge replies).
//
// The double-quoted form is a JSON string, so what is valid JSON is also valid script:
// the quote and backslash are escaped, every control character becomes \uXXXX, U+2028
// and U+2029 (line breaks to a script, not to JSON) become \u2028 and \u2029, and "</"
// becomes "<\/" so a value can never close the <script> element it is written into. The
// single-quoted form escapes the single quote instead of the double one.
//
//   std::string call = "fn(" + platform::scriptStringLiteral(userText) + ")";
//   // userText "a\"</script>" gives fn("a\"<\/script>")
//
// Bytes that are not valid UTF-8 pass through unchanged (the page reads them as it reads
// the rest of the document). Thread-safe: no state.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class ScriptQuote { Double, Single };

// The text between its quotes, escaped.
std::string scriptStringLiteral(std::string_view text, ScriptQuote quote = ScriptQuote::Double);
void appendScriptStringLiteral(std::string& out, std::string_view text, ScriptQuote quote = ScriptQuote::Double);

}  // namespace platform
