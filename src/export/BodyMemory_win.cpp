#include "export/BodyMemory.h"

#include <new>
#include <windows.h>

namespace duvelin {

// Committed pages are backed on first use. Large pages would need a privilege that ordinary users lack.
void* AllocateBodyMemory(std::size_t bytes) {
    void* block = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void ReleaseBodyMemory(void* memory, std::size_t) noexcept {
    if (memory)
        VirtualFree(memory, 0, MEM_RELEASE);
}

} // namespace duvelin
