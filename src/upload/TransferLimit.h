#pragma once

#include <chrono>
#include <cstdint>

namespace duvelin {

// The longest a transfer limit can be: the range of the event loop's timers ends at 24 days, and a limit
// beyond it is no limit anyone waits for.
inline constexpr std::chrono::milliseconds LongestTransferLimit{std::int64_t{24} * 24 * 3600 * 1000};

// The time a whole transfer may take: `base` plus the time a body of `bodyLength` bytes takes at
// `bytesPerSecond` (one byte a second when zero), in whole milliseconds rounded down, and at most
// LongestTransferLimit, however large the body or the base.
std::chrono::milliseconds TotalTransferLimit(std::chrono::milliseconds base, std::uint64_t bytesPerSecond,
                                             std::uint64_t bodyLength);

} // namespace duvelin
