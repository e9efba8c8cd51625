// A date's texts: any double may come from a stored list, and every text form shows it by
// one rule (years 0 to 9999, NaN as the reference date, an infinity as the distant future
// or past).
#include "platform/foundation/date.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "platform/foundation/data.h"
#include "platform/foundation/property_list.h"

namespace platform {
namespace {

TEST(Date, EveryTextFormShowsAnyDateByOneRule) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        const char* description;
    } cases[] = {
        {1262304000.75, "2010-01-01 00:00:00 +0000"},
        {-0.5, "1969-12-31 23:59:59 +0000"},
        {-3.06e284, "0-01-01 00:00:00 +0000"},
        {-1e15, "0-01-01 00:00:00 +0000"},
        {1e300, "9999-12-31 23:59:59 +0000"},
        {inf, "4001-01-01 00:00:00 +0000"},
        {-inf, "0-12-30 00:00:00 +0000"},
        {std::numeric_limits<double>::quiet_NaN(), "2001-01-01 00:00:00 +0000"},
    };
    for (const Case& c : cases) {
        Date date{c.seconds};
        EXPECT_EQ(date.description(), c.description) << c.seconds;
        EXPECT_EQ(Value(date).stringValue(), c.description) << c.seconds;
        // The XML form writes the same second (with its four-digit year).
        auto xml = PropertyListSerialization::dataFromPropertyList(Value(Value::array({date})), PropertyListFormat::XML);
        ASSERT_TRUE(xml) << c.seconds;
        auto back = PropertyListSerialization::propertyListFromData(*xml);
        ASSERT_TRUE(back && back->isArray()) << c.seconds;
        EXPECT_EQ((*back)[0].asDate().description(), c.description) << c.seconds;
    }
}

}  // namespace
}  // namespace platform
