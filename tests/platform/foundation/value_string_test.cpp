#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/value.h"

using platform::Value;
using platform::ValueString;

namespace {

// Texts on both sides of the longest a string keeps in place, and with a zero inside.
const std::string kTexts[] = {
    "",
    "a",
    std::string(ValueString::kInlineCapacity, 'x'),
    std::string(ValueString::kInlineCapacity + 1, 'y'),
    std::string("in\0side", 7),
    std::string("a longer text with a zero \0 in its middle", 41),
};

TEST(ValueString, KeepsEveryTextWhole) {
    for (const std::string& text : kTexts) {
        SCOPED_TRACE(text.size());
        auto original = std::make_unique<ValueString>(text);
        ValueString copy = *original;
        ValueString assigned;
        assigned = copy;
        original.reset();  // the copies share nothing they cannot keep alone
        EXPECT_EQ(copy.view(), text);
        EXPECT_EQ(assigned.size(), text.size());
        EXPECT_EQ(assigned.c_str()[text.size()], '\0');
        ValueString moved = std::move(assigned);
        EXPECT_EQ(moved, text);
        EXPECT_TRUE(assigned.empty());
        EXPECT_EQ(std::string(moved), text);
    }
}

TEST(ValueString, ComparesAndJoinsLikeAString) {
    ValueString key("content_type_long");
    EXPECT_TRUE(key == "content_type_long");
    EXPECT_TRUE(key == std::string("content_type_long"));
    EXPECT_FALSE(key == "content_type");
    EXPECT_LT(ValueString("abc"), ValueString("abd"));
    EXPECT_EQ(key + "=" + ValueString("v"), "content_type_long=v");
    EXPECT_EQ(key.substr(8, 4), "type");
    EXPECT_EQ(key.find("type"), 8u);
    EXPECT_TRUE(key.starts_with("content"));
}

// Every type a value shares with its copies, each copied, the original then dropped or
// written to: the copy keeps what it had.
TEST(ValueCopies, OutliveTheOriginalAndIgnoreItsWrites) {
    struct Tag : platform::ValueObject {
        std::string className() const override { return "Tag"; }
    };
    const std::vector<Value> values = {
        Value(std::string(40, 's')),
        Value(platform::dataFromString("bytes")),
        Value::array({Value("first"), Value(std::string(30, 'l'))}),
        Value::dictionary({{"a key longer than fourteen", Value(std::string(20, 'v'))}}),
        Value(std::make_shared<Tag>()),
        Value(platform::Date{12.5}),
        Value(-7),
        Value(0.25),
    };
    for (const Value& made : values) {
        SCOPED_TRACE(made.description());
        Value original = made;
        Value copy = original;
        if (original.isArray()) original.append(Value(1));
        if (original.isDictionary()) original.set("a key longer than fourteen", 1);
        if (!original.isArray() && !original.isDictionary()) original = Value();
        EXPECT_EQ(copy, made);
        EXPECT_EQ(copy.type(), made.type());
        Value moved = std::move(copy);
        EXPECT_TRUE(copy.isNull());
        EXPECT_EQ(moved, made);
        moved = *&moved;
        EXPECT_EQ(moved, made);
    }
}

TEST(ValueCopies, MayBeMadeAndDroppedOnSeveralThreads) {
    const Value shared = Value::dictionary({{"text", Value(std::string(50, 't'))}, {"items", Value::array({Value(1)})}});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                Value copy = shared;
                Value text = copy["text"];
                EXPECT_EQ(text.asString().size(), 50u);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(shared["text"].asString(), std::string(50, 't'));
}

}  // namespace
