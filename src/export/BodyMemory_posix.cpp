#include "export/BodyMemory.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace duvelin {

namespace {

// Transparent huge pages are 2 MiB on the common platforms; a block that starts on that boundary can
// be backed by them from its first byte.
constexpr std::size_t LargePage = std::size_t{2} << 20;

// Blocks smaller than a large page are plain mappings; larger ones are whole large pages, so that the
// cut-off ends of an aligned mapping fall on page boundaries.
std::size_t MappedSize(std::size_t bytes) {
    return bytes < LargePage ? bytes : (bytes + LargePage - 1) & ~(LargePage - 1);
}

void* Map(std::size_t bytes) {
    void* start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        throw std::bad_alloc();
    return start;
}

} // namespace

void* AllocateBodyMemory(std::size_t bytes) {
    if (bytes < LargePage)
        return Map(bytes);
    bytes = MappedSize(bytes);
    // Asks for one large page more than needed and cuts the mapping down to an aligned block.
    const std::size_t mapped = bytes + LargePage;
    void* start = Map(mapped);
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t aligned = (address + LargePage - 1) & ~std::uintptr_t{LargePage - 1};
    const std::size_t head = aligned - address;
    if (head > 0)
        munmap(start, head);
    const std::size_t tail = mapped - head - bytes;
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    // Only a wish: the kernel may be set to never use huge pages, and then the block has small ones.
    madvise(block, bytes, MADV_HUGEPAGE);
#endif
    return block;
}

void ReleaseBodyMemory(void* memory, std::size_t bytes) noexcept {
    if (memory)
        munmap(memory, MappedSize(bytes));
}

} // namespace duvelin
