// JSON for page scripts: the writer's JSON, with the two line separators a script string
// cannot hold escaped, wherever a string stands (keys, values, nested).
#include <gtest/gtest.h>

#include "src/formats/json_deserializer.h"
#include "src/formats/json_script_text.h"

namespace {

TEST(JSONScriptText, EscapesTheLineSeparatorsAndStillReadsBackAsTheSameValue) {
    const std::string lineSeparator = "\u2028", paragraphSeparator = "\u2029";
    struct Case {
        platform::Value value;
        std::string text;
    } cases[] = {
        {platform::Value("a" + lineSeparator + "b"), R"("a\u2028b")"},
        {platform::Value::dictionary({{"k" + paragraphSeparator, platform::Value::array({"x" + lineSeparator})}}),
         R"({"k\u2029":["x\u2028"]})"},
        {platform::Value("</script>"), R"("<\/script>")"},
        {platform::Value("\u2027\u202A plain"), "\"\u2027\u202A plain\""},
        {platform::Value(), "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = scriptJSONText(c.value);
        EXPECT_EQ(text, c.text);
        auto back = CJSONDeserializer::deserializer()->deserialize(platform::dataFromString(text));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, c.value);
    }
}

}  // namespace
