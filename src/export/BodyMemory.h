#pragma once

#include <cstddef>

namespace duvelin {

// Memory for one chunk of an export body. Its pages are only backed when they are first written; where
// the platform offers them, large pages back it, so filling a body of hundreds of MiB takes a few
// hundred page faults instead of one per 4 KiB (in a virtual machine those faults cost more than the
// copying itself). Throws std::bad_alloc when no memory is left.
void* AllocateBodyMemory(std::size_t bytes);
// Gives back memory from AllocateBodyMemory; `bytes` is the size it was asked for.
void ReleaseBodyMemory(void* memory, std::size_t bytes) noexcept;

} // namespace duvelin
