/*
 * Hands out request bodies piece by piece, from a text in memory or from a file encoded while it
 * is read. UploadBody settles the content length in its constructor, by a remembered value or a
 * measuring pass, and Read then holds the file to exactly that length. The first failure stays in
 * fileStatus_ and stops every later Read and Restart.
 */
#include "upload/RequestBody.h"

#include "common/CodePage.h"
#include "export/ContentLengthRecord.h"
#include "upload/PortalRequest.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace duvelin {

Result<std::size_t> StringBody::Read(char* buffer, std::size_t size) {
    // Once all is sent, count is 0, which reports the end of the body.
    std::size_t count = std::min(size, text_.size() - sent_);
    std::memcpy(buffer, text_.data() + sent_, count);
    sent_ += count;
    return count;
}

// The prefix is built from the member path_, since the parameter has been moved from; path_ must
// therefore be initialised before prefix_. A block size of 0 is raised to 1, because an empty read
// would look like the end of the file.
UploadBody::UploadBody(std::string_view loginName, std::string_view password, std::string path,
                       std::size_t blockSize)
    : path_(std::move(path)), prefix_(UploadBodyPrefix(loginName, password, Utf8ToAnsi(path_))),
      block_(std::max<std::size_t>(blockSize, 1)) {
    errno = 0;
    file_.reset(OpenCFile(path_, "rb"));
    if (!file_) {
        Fail(errno);
        return;
    }
    // The identity comes from the open file, not from its path, so the remembered length is looked
    // up for the very file that will be sent.
    const Result<FileIdentity> identity = IdentityOfOpenFile(file_.get());
    const std::optional<std::uint64_t> remembered =
        identity.Ok() ? RememberedContentLength(identity.Value()) : std::nullopt;
    if (remembered)
        contentLength_ = *remembered;
    else
        Measure();
}

// Reads the next block of the file into block_ and gives its byte count; 0 at the end or on a failure.
std::size_t UploadBody::ReadBlock() {
    // errno is cleared so that Fail cannot report a code left by an earlier call.
    errno = 0;
    const std::size_t count = std::fread(block_.data(), 1, block_.size(), file_.get());
    fileBytesRead_ += count;
    if (std::ferror(file_.get())) {
        Fail(errno);
        return 0;
    }
    return count;
}

void UploadBody::Fail(int code) {
    // Later failures do not replace the first one, and a missing error code is reported as
    // FileChangedIoError.
    if (fileStatus_.Ok())
        fileStatus_ = FileFailure(path_, code != 0 ? code : FileChangedIoError);
}

// Runs the whole file through one encoder that only counts, and leaves the file at its end; Read
// has to rewind before sending.
void UploadBody::Measure() {
    ContentEncoder measure;
    std::uint64_t length = 0;
    for (;;) {
        const std::size_t count = ReadBlock();
        if (!fileStatus_.Ok())
            return;
        if (count == 0)
            break;
        length += measure.Measure(std::string_view(block_.data(), count));
    }
    contentLength_ = length + measure.MeasureFinish();
}

bool UploadBody::Rewind() {
    rewound_ = true;
    errno = 0;
    if (std::fseek(file_.get(), 0, SEEK_SET) != 0) {
        Fail(errno);
        return false;
    }
    std::clearerr(file_.get());
    return true;
}

bool UploadBody::FillBlock() {
    const std::size_t count = ReadBlock();
    if (!fileStatus_.Ok())
        return false;
    blockPos_ = 0;
    blockEnd_ = count;
    atEof_ = count == 0;
    return true;
}

// Writes up to `room` content bytes; fewer only at the end of the content or on a read failure.
std::size_t UploadBody::Produce(char* out, std::size_t room) {
    std::size_t written = 0;
    while (written < room) {
        // Bytes set aside come before anything newly encoded, or the content would be out of
        // order.
        if (pendingPos_ < pendingEnd_) {
            std::size_t count = std::min(room - written, pendingEnd_ - pendingPos_);
            std::memcpy(out + written, pending_ + pendingPos_, count);
            pendingPos_ += count;
            written += count;
            continue;
        }
        if (finished_)
            break;
        if (blockPos_ == blockEnd_ && atEof_) {
            pendingPos_ = 0;
            // The encoder's closing bytes go through pending_, as `out` may lack room for them;
            // finished_ makes sure they are fetched once.
            pendingEnd_ = encoder_.Finish(pending_);
            finished_ = true;
            continue;
        }
        if (blockPos_ == blockEnd_) {
            if (!FillBlock())
                break;
            continue;
        }
        std::string_view input(block_.data() + blockPos_, blockEnd_ - blockPos_);
        // Encoding goes straight to `out` while a largest step fits. Otherwise, if a step gives
        // three bytes and one fits, two wait in pending_ for the next call.
        if (room - written >= ContentEncoder::MaxStep) {
            auto step = encoder_.Encode(input, out + written, room - written);
            blockPos_ += step.consumed;
            written += step.written;
        } else {
            // Too little room for the next byte's encoding: encode it aside and hand out a part.
            auto step = encoder_.Encode(input, pending_, ContentEncoder::MaxStep);
            blockPos_ += step.consumed;
            pendingPos_ = 0;
            pendingEnd_ = step.written;
        }
    }
    return written;
}

Result<std::size_t> UploadBody::Read(char* buffer, std::size_t size) {
    if (!fileStatus_.Ok())
        return fileStatus_;
    std::size_t count = std::min(size, prefix_.size() - prefixSent_);
    std::memcpy(buffer, prefix_.data() + prefixSent_, count);
    prefixSent_ += count;

    if (!rewound_ && !Rewind())
        return fileStatus_;
    // Never more than was measured: that many bytes were announced as the Content-Length.
    auto room = static_cast<std::size_t>(std::min<std::uint64_t>(size - count, contentLength_ - produced_));
    // With size 100, 30 prefix bytes left and 50 content bytes left, room is min(70, 50) = 50. A
    // buffer filled by the prefix leaves room 0, and nothing is produced.
    std::size_t written = Produce(buffer + count, room);
    if (!fileStatus_.Ok())
        return fileStatus_;
    produced_ += written;
    // The file must give exactly the measured content: no less, and nothing after it.
    if (produced_ < contentLength_) {
        // Filling the room just means the buffer is full; falling short of it means the file ended
        // too early.
        if (written < room)
            Fail(FileChangedIoError);
    } else {
        char extra;
        // Asking for one byte beyond the measured length shows whether the file has grown; the
        // byte itself is not sent.
        if (Produce(&extra, 1) != 0)
            Fail(FileChangedIoError);
    }
    if (!fileStatus_.Ok())
        return fileStatus_;
    return count + written;
}

bool UploadBody::Restart() {
    if (!fileStatus_.Ok())
        return false;
    // contentLength_ stays, so a repeated request has the same length. The encoder is replaced
    // because the old one may have stopped midway, and clearing rewound_ makes the next Read seek
    // to the start.
    prefixSent_ = 0;
    produced_ = 0;
    rewound_ = false;
    encoder_ = ContentEncoder();
    blockPos_ = blockEnd_ = 0;
    atEof_ = false;
    finished_ = false;
    pendingPos_ = pendingEnd_ = 0;
    return true;
}

} // namespace duvelin
