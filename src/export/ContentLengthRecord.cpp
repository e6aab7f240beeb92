/*
 * Keeps one process-wide map, guarded by a mutex, from device and file number to an encoded
 * length. A lookup also compares the whole stored identity, because the key alone would still
 * match a file changed in place.
 */
#include "export/ContentLengthRecord.h"

#include <map>
#include <mutex>
#include <utility>

namespace duvelin {

namespace {

struct Record {
    FileIdentity file;
    std::uint64_t contentLength = 0;
};

struct Records {
    std::mutex mutex;
    // One per file (device and file number): a file written anew replaces its older figure.
    std::map<std::pair<std::uint64_t, std::uint64_t>, Record> byFile;
};

// Built on the first call, which the language makes thread-safe; the mutex guards the map from
// then on.
Records& TheRecords() {
    static Records records;
    return records;
}

} // namespace

void RememberContentLength(const FileIdentity& file, std::uint64_t contentLength) {
    Records& records = TheRecords();
    const std::lock_guard lock(records.mutex);
    records.byFile[{file.device, file.index}] = {file, contentLength};
}

std::optional<std::uint64_t> RememberedContentLength(const FileIdentity& file) {
    Records& records = TheRecords();
    const std::lock_guard lock(records.mutex);
    const auto found = records.byFile.find({file.device, file.index});
    if (found == records.byFile.end() || !(found->second.file == file))
        return std::nullopt;
    return found->second.contentLength;
}

} // namespace duvelin
