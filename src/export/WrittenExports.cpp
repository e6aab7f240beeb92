#include "export/WrittenExports.h"

#include "common/Text.h"

#include <mutex>
#include <set>

namespace duvelin {

namespace {

bool IsSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

// One spelling per file: runs of separators as one, and on Windows, whose file names ignore case,
// ASCII letters in lower case.
std::string Key(std::string_view path) {
    std::string key;
    key.reserve(path.size());
    for (char c : path) {
        if (IsSeparator(c)) {
            if (!key.empty() && key.back() == '/')
                continue;
            c = '/';
        }
#ifdef _WIN32
        c = AsciiLower(c);
#endif
        key.push_back(c);
    }
    return key;
}

struct Record {
    std::mutex mutex;
    std::set<std::string> written;
};

Record& TheRecord() {
    static Record record;
    return record;
}

} // namespace

void NoteExportWritten(std::string_view path) {
    Record& record = TheRecord();
    const std::lock_guard<std::mutex> lock(record.mutex);
    record.written.insert(Key(path));
}

void NoteExportFailed(std::string_view path) {
    Record& record = TheRecord();
    const std::lock_guard<std::mutex> lock(record.mutex);
    record.written.erase(Key(path));
}

bool IsWrittenExport(std::string_view path) {
    Record& record = TheRecord();
    const std::lock_guard<std::mutex> lock(record.mutex);
    return record.written.count(Key(path)) != 0;
}

void ForgetWrittenExports() {
    Record& record = TheRecord();
    const std::lock_guard<std::mutex> lock(record.mutex);
    record.written.clear();
}

} // namespace duvelin
