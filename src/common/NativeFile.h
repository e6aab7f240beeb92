#pragma once

#include "common/Status.h"
#include "common/UniqueHandle.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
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
    // Takes over an open descriptor.
    explicit NativeFile(int fd) : fd_(fd) {}

    bool IsOpen() const { return fd_.Valid(); }
    int Descriptor() const { return fd_.Get(); }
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
    UniqueDescriptor fd_;
};

// Deletes the file at `path` (never a folder); false when it could not be deleted.
bool RemoveFile(const std::string& path);

// The steps of the whole-file operations below, so that a caller can name a failed one in its own
// words.
enum class FileStep {
    UseFolder,       // a folder on the way exists but is no folder, or cannot be examined
    CreateFolder,    // a missing folder cannot be created
    Open,            // the file cannot be opened
    Read,            // reading it failed
    CreateTemporary, // no temporary can be made beside the file to be replaced
    Write,           // writing the temporary failed (the path is the temporary's)
    Replace,         // the temporary cannot be moved over the file
    SyncFolder,      // the folder cannot be flushed after the move
};

// Makes the text of a failed step from the step, the path it concerned and the system's code (an errno
// value); the failure's status holds the code and this text. Without it the text stays empty.
using FileStepText = std::function<std::string(FileStep step, const std::string& path, int code)>;

// Creates `folder` and every folder above it that is missing, each for this user only. Paths are UTF-8
// on Windows, bytes as they stand elsewhere.
Status CreateFolders(const std::string& folder, const FileStepText& text = {});

// The bytes of the file at `path`. A file that does not exist fails at the step Open with code ENOENT.
Result<std::string> ReadWholeFile(const std::string& path, const FileStepText& text = {});

// Writes `bytes` to a temporary beside `path` whose name no other process uses, flushes it to the disk
// and moves it over `path`, so that whatever stops the machine, the file is whole: the old one or the new
// one. The temporary is gone when a step fails.
Status ReplaceWholeFile(const std::string& path, std::string_view bytes, const FileStepText& text = {});

#ifdef _WIN32
// The C library's code (an errno value) for a Windows error code, as _open would have set it.
int ErrnoOfSystemError(unsigned long error);
#endif

} // namespace duvelin
