#pragma once

#include "common/NativeFile.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace duvelin {

// Creates the file at `path` anew for writing, replacing one of the same name.
Result<NativeFile> CreateExportFile(const std::string& path);

// The temporary that holds an export body while the reader reads, in the data folder `folder` (joined
// with the separator, as the export files are). It is hidden, so the upload step and the emptying at
// start-up never list it, and it goes by itself: on Linux its name is removed as soon as it is open,
// on Windows the system deletes it when it is closed, also when the process is killed. A leftover can
// only stay where the machine stopped in between; its name (".dv", eight hexadecimal digits, ".tmp")
// lets the next start find it.
Result<NativeFile> CreateBodyTemporary(const std::string& folder);

// A name for a body temporary that no other run uses at the same moment: the process number and a
// count, mixed.
std::string BodyTemporaryName(unsigned processId, unsigned attempt);

// Whether a file name is one that CreateBodyTemporary makes.
bool IsBodyTemporaryName(std::string_view name);

// Deletes the body temporaries that a stopped run left in the data folder.
void RemoveLeftoverBodyTemporaries(const std::string& folder);

// Appends the first `size` bytes of `from` to `to` at its current position, with the fastest copy the
// system has: copy_file_range on Linux, which the kernel does without passing the bytes through this
// process (or as a reflink); large blocks read and written elsewhere.
Status CopyFileBytes(NativeFile& from, std::uint64_t size, NativeFile& to);

// The copy through this process that CopyFileBytes falls back on: bytes `copied` to `size` of `from`,
// in large blocks.
Status CopyInBlocks(NativeFile& from, std::uint64_t copied, std::uint64_t size, NativeFile& to);

} // namespace duvelin
