#include "upload/TransferLimit.h"

#include <algorithm>

namespace duvelin {

std::chrono::milliseconds TotalTransferLimit(std::chrono::milliseconds base, std::uint64_t bytesPerSecond,
                                             std::uint64_t bodyLength) {
    const std::uint64_t longest = static_cast<std::uint64_t>(LongestTransferLimit.count());
    const std::uint64_t rate = std::max<std::uint64_t>(bytesPerSecond, 1);
    // Whole seconds first, capped before they are made milliseconds, so that no product overflows.
    const std::uint64_t bodyMs =
        std::min(bodyLength / rate, longest / 1000) * 1000 + bodyLength % rate * 1000 / rate;
    return std::chrono::milliseconds(std::min<std::uint64_t>(std::uint64_t(base.count()) + bodyMs, longest));
}

} // namespace duvelin
