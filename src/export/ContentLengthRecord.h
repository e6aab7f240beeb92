#pragma once

#include "common/NativeFile.h"

#include <cstdint>
#include <optional>

namespace duvelin {

// The encoded upload length of the export files this process wrote (see ContentEncoder), each tied to
// the identity its file had when the writer closed it, so the upload can announce the Content-Length
// without reading the whole file once more first. A figure is given back only for a file whose identity
// is still exactly the same: a file written to since, truncated, appended to or replaced by another
// under its name gets none and is measured again. Safe to use from several threads.
void RememberContentLength(const FileIdentity& file, std::uint64_t contentLength);
std::optional<std::uint64_t> RememberedContentLength(const FileIdentity& file);

} // namespace duvelin
