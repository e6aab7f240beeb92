#include "upload/RequestBody.h"

#include "export/ContentLengthRecord.h"
#include "upload/PortalRequest.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace duvelin {

Result<std::size_t> StringBody::Read(char* buffer, std::size_t size) {
    std::size_t count = std::min(size, text_.size() - sent_);
    std::memcpy(buffer, text_.data() + sent_, count);
    sent_ += count;
    return count;
}

// The encoded content on its way from the encoding thread to the reads: a ring of chunks, each filled
// whole by the thread and then only read by the reads until they hand it back.
struct UploadBody::Chunks {
    static constexpr std::size_t Count = 4;
    static constexpr std::size_t Bytes = 256 * 1024;

    struct Chunk {
        std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(Bytes);
        std::size_t size = 0;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::array<Chunk, Count> ring;
    std::size_t first = 0;  // the chunk the reads take from
    std::size_t filled = 0; // chunks ready for the reads, from `first` on
    std::size_t taken = 0;  // bytes of the first chunk the reads have taken
    bool done = false;      // no chunk follows the filled ones
    bool stop = false;      // the body goes: the thread ends
    Status failure;         // the file's failure, given with `done`
    std::thread thread;     // none when it could not be started: the reads then encode themselves
};

UploadBody::UploadBody(std::string_view loginName, std::string_view password, std::string path,
                       std::size_t blockSize)
    : path_(std::move(path)), prefix_(UploadBodyPrefix(loginName, password, path_)),
      block_(std::max<std::size_t>(blockSize, 1)) {
    errno = 0;
    file_.reset(std::fopen(path_.c_str(), "rb"));
    if (file_) {
        const Result<FileIdentity> identity = IdentityOfOpenFile(file_.get());
        const std::optional<std::uint64_t> remembered =
            identity.Ok() ? RememberedContentLength(identity.Value()) : std::nullopt;
        if (remembered)
            contentLength_ = *remembered;
        else
            Measure();
    } else {
        Fail(errno);
    }
    fileStatus_ = readFailure_;
}

UploadBody::~UploadBody() {
    if (!chunks_ || !chunks_->thread.joinable())
        return;
    {
        const std::lock_guard lock(chunks_->mutex);
        chunks_->stop = true;
    }
    chunks_->changed.notify_all();
    chunks_->thread.join();
}

// Reads the next block of the file into block_ and gives its byte count; 0 at the end or on a failure.
std::size_t UploadBody::ReadBlock() {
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
    if (readFailure_.Ok())
        readFailure_ = FileFailure(path_, code != 0 ? code : FileChangedIoError);
}

void UploadBody::Measure() {
    ContentEncoder measure;
    std::uint64_t length = 0;
    while (!measure.Stopped()) {
        const std::size_t count = ReadBlock();
        if (!readFailure_.Ok())
            return;
        if (count == 0)
            break;
        length += measure.Measure(std::string_view(block_.data(), count));
    }
    contentLength_ = length + measure.MeasureFinish();
}

bool UploadBody::Rewind() {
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
    if (!readFailure_.Ok())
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
        if (pendingPos_ < pendingEnd_) {
            std::size_t count = std::min(room - written, pendingEnd_ - pendingPos_);
            std::memcpy(out + written, pending_ + pendingPos_, count);
            pendingPos_ += count;
            written += count;
            continue;
        }
        if (finished_)
            break;
        if (encoder_.Stopped() || (blockPos_ == blockEnd_ && atEof_)) {
            pendingPos_ = 0;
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

// Encodes the next chunk and hands it to the reads, waiting for a free one first; false once the
// content is done, the file failed or the body goes.
bool UploadBody::ProduceChunk() {
    Chunks& chunks = *chunks_;
    std::size_t at = 0;
    {
        std::unique_lock lock(chunks.mutex);
        chunks.changed.wait(lock, [&] { return chunks.filled < Chunks::Count || chunks.stop; });
        if (chunks.stop)
            return false;
        at = (chunks.first + chunks.filled) % Chunks::Count;
    }
    Chunks::Chunk& chunk = chunks.ring[at];
    // Never more than was measured: that many bytes were announced as the Content-Length.
    const auto room =
        static_cast<std::size_t>(std::min<std::uint64_t>(Chunks::Bytes, contentLength_ - produced_));
    chunk.size = Produce(chunk.bytes.get(), room);
    produced_ += chunk.size;
    // The file must give exactly the measured content: no less, and nothing after it.
    bool done = !readFailure_.Ok();
    if (!done && produced_ < contentLength_ && chunk.size < room) {
        Fail(FileChangedIoError);
        done = true;
    } else if (!done && produced_ == contentLength_) {
        char extra;
        if (Produce(&extra, 1) != 0)
            Fail(FileChangedIoError);
        done = true;
    }
    {
        const std::lock_guard lock(chunks.mutex);
        if (chunk.size > 0)
            ++chunks.filled;
        chunks.done = done;
        chunks.failure = readFailure_;
    }
    chunks.changed.notify_all();
    return !done;
}

void UploadBody::EncodeAhead() {
    while (ProduceChunk()) {
    }
}

Result<std::size_t> UploadBody::Read(char* buffer, std::size_t size) {
    if (!fileStatus_.Ok())
        return fileStatus_;
    std::size_t count = std::min(size, prefix_.size() - prefixSent_);
    std::memcpy(buffer, prefix_.data() + prefixSent_, count);
    prefixSent_ += count;

    if (!chunks_ && count < size) {
        if (!Rewind()) {
            fileStatus_ = readFailure_;
            return fileStatus_;
        }
        chunks_ = std::make_unique<Chunks>();
        try {
            chunks_->thread = std::thread([this] { EncodeAhead(); });
        } catch (const std::system_error&) {
            // No thread to be had: the reads encode each chunk as they need it.
        }
    }
    while (count < size && chunks_) {
        Chunks& chunks = *chunks_;
        std::unique_lock lock(chunks.mutex);
        if (chunks.filled == 0 && !chunks.done && !chunks.thread.joinable()) {
            lock.unlock();
            ProduceChunk();
            lock.lock();
        }
        chunks.changed.wait(lock, [&] { return chunks.filled > 0 || chunks.done; });
        if (chunks.filled == 0) {
            fileStatus_ = chunks.failure;
            if (!fileStatus_.Ok())
                return fileStatus_;
            break;
        }
        // A filled chunk is the reads' alone until they hand it back.
        const Chunks::Chunk& chunk = chunks.ring[chunks.first];
        lock.unlock();
        const std::size_t take = std::min(size - count, chunk.size - chunks.taken);
        std::memcpy(buffer + count, chunk.bytes.get() + chunks.taken, take);
        count += take;
        chunks.taken += take;
        if (chunks.taken == chunk.size) {
            lock.lock();
            chunks.first = (chunks.first + 1) % Chunks::Count;
            --chunks.filled;
            chunks.taken = 0;
            lock.unlock();
            chunks.changed.notify_all();
        }
    }
    return count;
}

} // namespace duvelin
