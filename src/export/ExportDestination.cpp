/*
 * Passes an export file's bytes on and holds back its encoded length until the file has closed
 * well. The order is Create, the writes and copies, RecordContentLength, then Close. The base
 * class supplies a block-wise copy and defaults that do nothing for recording and removing.
 */
#include "export/ExportDestination.h"

#include "export/ContentLengthRecord.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace duvelin {

Status ExportDestination::CopyFrom(NativeFile& from, std::uint64_t size) {
    constexpr std::size_t Block = std::size_t{1} << 20;
    std::string block(Block, '\0');
    for (std::uint64_t copied = 0; copied < size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - copied, Block));
        const Result<std::size_t> got = from.ReadAt(copied, block.data(), want);
        if (!got.Ok())
            return got.Failure();
        // Nothing read before `size` is reached means the source is shorter than announced;
        // without this check the loop would never end.
        if (got.Value() == 0)
            return Status::Failed(EIO);
        if (Status written = Write(std::string_view(block.data(), got.Value())); !written.Ok())
            return written;
        copied += got.Value();
    }
    return {};
}

void ExportDestination::RecordContentLength(std::uint64_t) {}

void ExportDestination::Remove(const std::string&) {}

Status FileDestination::Create(const std::string& path) {
    // Cleared before the attempt, so a failed Create leaves neither the previous file nor its
    // length for Close to act on.
    file_ = NativeFile();
    measured_.reset();
    Result<NativeFile> created = CreateExportFile(path);
    if (!created.Ok())
        return created.Failure();
    file_ = std::move(created.Value());
    return {};
}

Status FileDestination::Write(std::string_view bytes) {
    return file_.Write(bytes);
}

Status FileDestination::CopyFrom(NativeFile& from, std::uint64_t size) {
    return CopyFileBytes(from, size, file_);
}

Status FileDestination::Close() {
    // Taken out first, so a second Close cannot remember the same figure again.
    const std::optional<Measured> measured = std::exchange(measured_, std::nullopt);
    Status closed = file_.Close();
    if (closed.Ok() && measured)
        RememberContentLength(measured->file, measured->contentLength);
    return closed;
}

// The identity is taken from the open file, so it is the file these bytes went to.
void FileDestination::RecordContentLength(std::uint64_t contentLength) {
    const Result<FileIdentity> identity = file_.Identity();
    if (identity.Ok())
        measured_ = Measured{identity.Value(), contentLength};
    else
        measured_.reset();
}

void FileDestination::Remove(const std::string& path) {
    RemoveFile(path);
}

} // namespace duvelin
