#include "upload/TransferLimit.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace duvelin {
namespace {

using std::chrono::milliseconds;

// The time limit of a whole transfer: the base plus the body's time at the rate, in milliseconds
// rounded down, never beyond the 24 days (2,073,600,000 ms) a timer can wait.
TEST(TotalTransferLimit, BasePlusTheBodysTimeAtTheRate) {
    constexpr std::uint64_t MiB = 1024 * 1024;
    constexpr std::uint64_t Huge = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* what;
        std::int64_t baseMs;
        std::uint64_t rate, length;
        std::int64_t expectedMs;
    };
    const Case cases[] = {
        {"an empty body takes the base", 1000, MiB, 0, 1000},
        {"one second of body", 1000, MiB, MiB, 2000},
        {"half a second of body", 1000, MiB, MiB / 2, 1500},
        {"a byte short of a second is rounded down", 1, MiB, MiB - 1, 1000},
        {"thirds are rounded down", 1000, 3, 1, 1333},
        {"seconds and a rest", 0, 1000, 2500, 2500},
        {"a body beyond 4 GiB", 2000, MiB, 5000000000, 4770371},
        {"no rate counts as one byte a second", 10, 0, 7, 7010},
        {"the largest body stops at 24 days", 1000, 1, Huge, 2073600000},
        {"just below 24 days", 0, 1000, 2073599999, 2073599999},
        {"a base beyond 24 days stops there", 2100000000, MiB, 0, 2073600000},
        {"base and body together beyond 24 days", 2073000000, 1, 1000, 2073600000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TotalTransferLimit(milliseconds(c.baseMs), c.rate, c.length), milliseconds(c.expectedMs))
            << c.what;
    }
}

} // namespace
} // namespace duvelin
