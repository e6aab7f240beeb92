#include "export/BodyFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace duvelin {

std::string BodyTemporaryName(unsigned processId, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    const unsigned value = processId * 2654435761u + (++counter) * 40503u + attempt;
    char name[16];
    std::snprintf(name, sizeof name, ".dv%08x.tmp", value);
    return name;
}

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

Status CopyInBlocks(NativeFile& from, std::uint64_t copied, std::uint64_t size, NativeFile& to) {
    constexpr std::size_t Block = std::size_t{1} << 20;
    const auto block = std::make_unique_for_overwrite<char[]>(Block);
    while (copied < size) {
        const Result<std::size_t> got = from.ReadAt(
            copied, block.get(), static_cast<std::size_t>(std::min<std::uint64_t>(size - copied, Block)));
        if (!got.Ok())
            return got.Failure();
        if (got.Value() == 0)
            return Status::Failed(EIO);
        if (Status written = to.Write(std::string_view(block.get(), got.Value())); !written.Ok())
            return written;
        copied += got.Value();
    }
    return {};
}

} // namespace duvelin
