#pragma once

#include "common/CodePage.h"
#include "common/Status.h"
#include "export/ContentEncoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace duvelin {

// The body of one request, produced in order while the connection takes it, so a large upload never
// has to be held in memory.
class BodySource {
public:
    virtual ~BodySource() = default;

    // The exact number of bytes that the Read calls produce in all (the Content-Length).
    virtual std::uint64_t Length() const = 0;
    // Copies the next bytes, at most `size`, into `buffer` and gives their count; 0 after the last
    // byte. A failure when the body cannot be produced, with the text the user is shown for it.
    virtual Result<std::size_t> Read(char* buffer, std::size_t size) = 0;
    // Starts the body over, so that the next Read gives its first bytes again (a proxy's login may need
    // the request sent twice); false when it cannot.
    virtual bool Restart() { return false; }
};

// A body held in memory, such as the test logon's.
class StringBody final : public BodySource {
public:
    explicit StringBody(std::string text) : text_(std::move(text)) {}

    std::uint64_t Length() const override { return text_.size(); }
    Result<std::size_t> Read(char* buffer, std::size_t size) override;
    bool Restart() override {
        sent_ = 0;
        return true;
    }

private:
    std::string text_;
    std::size_t sent_ = 0;
};

// The I/O error code reported when a file no longer matches its measured length.
inline constexpr int FileChangedIoError = 100;

// The body of the upload of one export file: UploadBodyPrefix followed by the encoded content,
// encoded while it is sent. The content's length is the one the writer of the file remembered, when the
// open file still has the identity it had then (ContentLengthRecord.h); otherwise construction reads the
// whole file once to measure it. The reads then read the file through the same open file and check that
// it gives exactly that length.
class UploadBody final : public BodySource {
public:
    static constexpr std::size_t DefaultBlockSize = 256 * 1024;

    // Opens the export file at `path` and measures its content, reading `blockSize` bytes at a time.
    // When the file cannot be opened or read to its end, FileStatus() is the failure and the body
    // must not be sent.
    UploadBody(std::string_view loginName, std::string_view password, std::string path,
               std::size_t blockSize = DefaultBlockSize);

    // Ok while the file reads well; otherwise the FileFailure of the path with the code of the failed
    // operation (the system's error number, or FileChangedIoError when the file changed its length
    // after it was measured). The first failure stays.
    const Status& FileStatus() const { return fileStatus_; }
    const std::string& Path() const { return path_; }
    // Bytes read from the file so far, measuring included.
    std::uint64_t FileBytesRead() const { return fileBytesRead_; }

    std::uint64_t Length() const override { return prefix_.size() + contentLength_; }
    Result<std::size_t> Read(char* buffer, std::size_t size) override;
    // Reads the file again from its start, checked against the same length; false after a failure.
    bool Restart() override;

private:
    std::size_t ReadBlock();
    void Measure();
    bool Rewind();
    bool FillBlock();
    std::size_t Produce(char* out, std::size_t room);
    void Fail(int code);

    std::string path_;
    UniqueCFile file_;
    Status fileStatus_;

    std::string prefix_;
    std::size_t prefixSent_ = 0;
    std::uint64_t contentLength_ = 0;
    std::uint64_t produced_ = 0; // content bytes handed out so far
    std::uint64_t fileBytesRead_ = 0;
    bool rewound_ = false;

    ContentEncoder encoder_;
    std::vector<char> block_;
    std::size_t blockPos_ = 0;
    std::size_t blockEnd_ = 0;
    bool atEof_ = false;
    bool finished_ = false;                 // the encoder has given its last bytes
    char pending_[ContentEncoder::MaxStep]; // encoded bytes that did not fit the caller's buffer
    std::size_t pendingPos_ = 0;
    std::size_t pendingEnd_ = 0;
};

} // namespace duvelin
