#include "export/BodyFile.h"

#include <algorithm>
#include <cerrno>
#include <memory>

namespace duvelin {

bool IsBodyTemporaryName(std::string_view name) {
    constexpr std::string_view Prefix = ".dv", Suffix = ".tmp";
    if (name.size() != Prefix.size() + 8 + Suffix.size() || !name.starts_with(Prefix) ||
        !name.ends_with(Suffix))
        return false;
    for (char c : name.substr(Prefix.size(), 8)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

int CopyInBlocks(NativeFile& from, std::uint64_t copied, std::uint64_t size, NativeFile& to) {
    constexpr std::size_t Block = std::size_t{1} << 20;
    const auto block = std::make_unique_for_overwrite<char[]>(Block);
    while (copied < size) {
        std::size_t got = 0;
        if (int code =
                from.ReadAt(copied, block.get(),
                            static_cast<std::size_t>(std::min<std::uint64_t>(size - copied, Block)), got))
            return code;
        if (got == 0)
            return EIO;
        if (int code = to.Write(std::string_view(block.get(), got)))
            return code;
        copied += got;
    }
    return 0;
}

} // namespace duvelin
