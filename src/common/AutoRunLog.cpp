#include "common/AutoRunLog.h"

#include "common/FileLock.h"
#include "common/NativeFile.h"

#include <cerrno>
#include <cstdio>
#include <deque>

namespace duvelin {

std::string AutoRunLogEntry(std::string_view text, const std::tm& localTime) {
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", localTime.tm_year + 1900,
                  localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour, localTime.tm_min,
                  localTime.tm_sec);
    std::string entry = stamp;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue; // CR LF is one break
        entry += (c == '\r' || c == '\n') ? ' ' : c;
    }
    return entry;
}

namespace {

// The folder of a file path: everything before its last separator.
std::string FolderOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

} // namespace

bool AppendAutoRunLog(const std::string& path, std::string_view text, std::time_t when, std::size_t keep) {
    if (path.empty() || keep == 0)
        return false;
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    const std::string folder = FolderOf(path);
    if (!folder.empty() && !CreateFolders(folder).Ok())
        return false;

    // Runs that end at the same moment each read, extend and replace the log: one at a time, or the
    // later replacement drops the entries of the earlier one. The lock has a file of its own, since the
    // log itself is replaced.
    const FileLock lock = FileLock::Lock(path + ".lock");
    if (!lock.Held())
        return false;

    const Result<std::string> read = ReadWholeFile(path);
    if (!read.Ok() && read.Failure().Code() != ENOENT)
        return false;                      // starting a new log would throw the old entries away
    const std::string& old = read.Value(); // empty for a log not yet written
    std::deque<std::string_view> entries;
    for (std::size_t start = 0; start < old.size();) {
        std::size_t end = old.find('\n', start);
        if (end == std::string::npos)
            end = old.size();
        const std::string_view line(old.data() + start, end - start);
        if (!line.empty()) {
            entries.push_back(line);
            if (entries.size() >= keep)
                entries.pop_front(); // room for the new entry
        }
        start = end + 1;
    }

    const std::string entry = AutoRunLogEntry(text, local);
    std::string bytes;
    bytes.reserve(old.size() + entry.size() + 1);
    for (const std::string_view line : entries)
        bytes.append(line).push_back('\n');
    bytes.append(entry).push_back('\n');
    return ReplaceWholeFile(path, bytes).Ok();
}

} // namespace duvelin
