#pragma once

#include "common/Settings.h"

#include <string>

namespace duvelin {

// The settings store where there is no registry (not built on Windows): one file in the export format of
// regedit (see RegistryFile.h) holding the HKEY_CURRENT_USER tree.
//
// Every read parses the file afresh; a missing file is an empty tree. Every change re-reads and rewrites
// the whole file under an exclusive lock on "<file>.lock", through a temporary file in the same folder
// that is synced and renamed over the file, so concurrent writers in several processes lose nothing and
// a crash leaves either the old or the new file. A file that cannot be parsed is reported (file and
// line) and never overwritten. The folder is created owner-only (0700), the files 0600.
class FileSettingsBackend : public SettingsBackend {
public:
    explicit FileSettingsBackend(std::string filePath);

    std::unique_ptr<SettingsKey> OpenKey(RootKey root, std::string_view path, Access access) override;
    Result<std::unique_ptr<SettingsKey>> CreateKey(RootKey root, std::string_view path,
                                                   Access access) override;

    const std::string& FilePath() const { return filePath_; }

private:
    std::string filePath_;
};

} // namespace duvelin
