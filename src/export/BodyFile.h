#pragma once

#include "common/Status.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace duvelin {

// One state of one file as the file system shows it: which file it is (device and file number) and its
// size and times in the system's own units. Writing to the file, truncating it or replacing it under the
// same name changes it; the status change time also moves with every write on Linux, even one that keeps
// the modification time (touch -d, or a write within the same clock tick on kernels without fine-grained
// timestamps).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of a file opened with the C library's stdio; a failure holds the system's error code.
Result<FileIdentity> IdentityOfOpenFile(std::FILE* file);

// An open file of the C library's descriptor kind, closed when it goes. A failed call's status holds the
// numeric code of the failed file operation (an errno value), as the export file's error message shows
// it, and no text: the caller names the file.
class NativeFile {
public:
    NativeFile() = default;
    ~NativeFile();
    NativeFile(NativeFile&& other) noexcept;
    NativeFile& operator=(NativeFile&& other) noexcept;
    NativeFile(const NativeFile&) = delete;
    NativeFile& operator=(const NativeFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Writes all of `bytes` at the current position.
    Status Write(std::string_view bytes);
    // Reads `size` bytes from `offset` into `out` and gives their count; fewer only at the end of the
    // file.
    Result<std::size_t> ReadAt(std::uint64_t offset, char* out, std::size_t size);
    // Closes the file; the status says whether what was written reached it.
    Status Close();
    // The identity of the open file as it stands now.
    Result<FileIdentity> Identity() const;

private:
    friend Result<NativeFile> CreateExportFile(const std::string& path);
    friend Result<NativeFile> CreateBodyTemporary(const std::string& folder);
    friend Status CopyFileBytes(NativeFile& from, std::uint64_t size, NativeFile& to);
    int fd_ = -1;
};

// Creates the file at `path` anew for writing, replacing one of the same name.
Result<NativeFile> CreateExportFile(const std::string& path);

// Deletes the file at `path` (never a folder); false when it could not be deleted.
bool RemoveFile(const std::string& path);

// The temporary that holds an export body while the reader reads, in the data folder `folder` (joined
// with the separator, as the export files are). It is hidden, so the upload step and the emptying at
// start-up never list it, and it goes by itself: on Linux its name is removed as soon as it is open,
// on Windows the system deletes it when it is closed, also when the process is killed. A leftover can
// only stay where the machine stopped in between; its name (".dv", eight hexadecimal digits, ".tmp")
// lets the next start find it.
Result<NativeFile> CreateBodyTemporary(const std::string& folder);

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
