#pragma once

#include "common/Status.h"
#include "export/BodyFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace duvelin {

// Where an export file's bytes go. A failed call's status holds the numeric code of the failed file
// operation; WriteExportFile names the file in the text.
class ExportDestination {
public:
    virtual ~ExportDestination() = default;
    // Creates the file anew, replacing one of the same name.
    virtual Status Create(const std::string& path) = 0;
    virtual Status Write(std::string_view bytes) = 0;
    // Appends the first `size` bytes of a body's temporary; by default they are read back in blocks and
    // written.
    virtual Status CopyFrom(NativeFile& from, std::uint64_t size);
    // Closes the file if it is open; also called after a failed Create or Write.
    virtual Status Close() = 0;
    // Called once everything is written and before Close: the encoded upload length of the file's whole
    // content. Files on disk remember it with their identity (ContentLengthRecord.h) when they close
    // well; by default it is not kept.
    virtual void RecordContentLength(std::uint64_t contentLength);
    // Deletes a file of that name, if there is one; a body whose bytes were lost must not leave an
    // older file behind that looks whole.
    virtual void Remove(const std::string& path);
};

// Files on disk; codes are errno values. Bytes go to the system unbuffered (they come in large pieces),
// and a body's temporary is copied with CopyFileBytes.
class FileDestination : public ExportDestination {
public:
    Status Create(const std::string& path) override;
    Status Write(std::string_view bytes) override;
    Status CopyFrom(NativeFile& from, std::uint64_t size) override;
    Status Close() override;
    void RecordContentLength(std::uint64_t contentLength) override;
    void Remove(const std::string& path) override;

private:
    struct Measured {
        FileIdentity file;
        std::uint64_t contentLength = 0;
    };

    NativeFile file_;
    std::optional<Measured> measured_; // what Close remembers once the file closed well
};

} // namespace duvelin
