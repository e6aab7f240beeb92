#include "common/Text.h"

#include <gtest/gtest.h>
#include <limits>

namespace duvelin {
namespace {

TEST(IntToText, WritesShortestDecimal) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0"},
        {-5, "-5"},
        {7, "7"},
        {1000000, "1000000"},
        {std::numeric_limits<std::int32_t>::max(), "2147483647"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(IntToText(value), text);
}

} // namespace
} // namespace duvelin
