#include "platform/foundation/script_literal.h"

#include <gtest/gtest.h>

namespace {

struct LiteralCase {
    const char* text;
    platform::ScriptQuote quote;
    const char* literal;
};

class ScriptLiteralTest : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(ScriptLiteralTest, EscapesWhatCouldEndTheStringTheLineOrTheScriptElement) {
    EXPECT_EQ(platform::scriptStringLiteral(GetParam().text, GetParam().quote), GetParam().literal);
}

using Q = platform::ScriptQuote;
// Only the active quote is escaped: single quotes pass unchanged through a double-quoted literal,
// and double quotes through a single-quoted one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptLiteralTest,
    ::testing::Values(LiteralCase{"plain text", Q::Double, "\"plain text\""},
                      LiteralCase{"say \"hi\" \\ 'x'", Q::Double, "\"say \\\"hi\\\" \\\\ 'x'\""},
                      LiteralCase{"say \"hi\" 'x'", Q::Single, "'say \"hi\" \\'x\\''"},
                      LiteralCase{"a\nb\tc\r\x01\x7f", Q::Double, "\"a\\u000ab\\u0009c\\u000d\\u0001\\u007f\""},
                      LiteralCase{"x\u2028y\u2029z", Q::Double, "\"x\\u2028y\\u2029z\""},
                      LiteralCase{"</script><script>alert(1)</script>", Q::Double,
                                  "\"<\\/script><script>alert(1)<\\/script>\""},
                      LiteralCase{"caf\u00e9 \u20ac", Q::Double, "\"caf\u00e9 \u20ac\""},
                      LiteralCase{"", Q::Single, "''"}));

}  // namespace
