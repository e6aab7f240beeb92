#pragma once

#include <string>
#include <string_view>

namespace duvelin {

// The export files this run of the program has written whole. The upload sends only these: a file
// that an earlier run left in the data folder and that could neither be deleted at start-up nor
// replaced (a read-only file or folder, a file another program holds open) must never go out as if it
// were this run's data. WriteExportFile keeps the record; paths are compared with repeated separators
// taken as one (the data folder's setting ends with a separator and every name part begins with one),
// and on Windows without regard to the case of ASCII letters.

// The file at `path` now holds what this run wrote, whole.
void NoteExportWritten(std::string_view path);
// Writing the file at `path` failed: whatever lies there is not this run's.
void NoteExportFailed(std::string_view path);
// Whether the file at `path` is one this run wrote whole and has not failed to write since.
bool IsWrittenExport(std::string_view path);
// Forgets every file: a new run of the wizard starts with none of its own.
void ForgetWrittenExports();

} // namespace duvelin
