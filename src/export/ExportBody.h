#pragma once

#include "export/BodyFile.h"
#include "export/ContentEncoder.h"
#include "export/ExportPath.h"
#include "export/ValueEscaping.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace duvelin {

// How a reader's field-name line starts: the database reader puts a TAB after "#Fieldnames: ", the
// address-book reader does not. Both end the line with LF CR.
enum class FieldNameStyle { Database, AddressBook };

// The log text that shows a result's field names: "FeldNamen: " CR LF, then per field four spaces,
// the name and CR LF.
std::string FieldNameDisplay(const std::vector<std::string>& names);

// The body of an export file as a reader builds it: the field-name line, then one line per record.
// What was built when reading stopped is the body, a record that broke off included (without its CR LF).
//
// The body goes to disk while it is read, so memory stays the same whatever the size of the data:
// values are escaped straight into a buffer, and a full buffer is written to a hidden temporary file in
// the data folder of the export file (CreateBodyTemporary). WriteExportFile then copies it behind the
// two header lines. A body that fits its buffer never needs the temporary.
//
// A body made without an export path has nowhere to go: it keeps growing in memory (for tests and
// small texts).
//
// The body also measures its encoded upload length (ContentEncoder) as its buffers are written, so the
// writer can hand the upload the figure without the file being read again.
//
// When the temporary cannot be created or written (full disk, folder not writable), the body keeps
// counting what it is given but drops the bytes; the failure's code is kept for WriteExportFile, which
// reports it as a failure of the export file.
class ExportBody {
public:
    static constexpr std::size_t DefaultBufferBytes = std::size_t{1} << 20;

    // `bufferBytes` (at least 16) is how much is gathered before it goes to the temporary; tests use
    // small buffers to reach the edges.
    ExportBody();
    explicit ExportBody(const ExportPath& destination, std::size_t bufferBytes = DefaultBufferBytes);
    // The export path is asked for only when the body first outgrows its buffer (the Outlook reader
    // reads the data folder's setting after its loop, and a small body never asks).
    explicit ExportBody(std::function<ExportPath()> destination,
                        std::size_t bufferBytes = DefaultBufferBytes);
    ~ExportBody();
    ExportBody(ExportBody&& other) noexcept;
    ExportBody& operator=(ExportBody&& other) noexcept;
    ExportBody(const ExportBody&) = delete;
    ExportBody& operator=(const ExportBody&) = delete;

    // Starts the body with the field-name line; names are written as the source gives them.
    void AddFieldNames(FieldNameStyle style, const std::vector<std::string>& names);
    // Counts a record as soon as it is begun, so one that breaks off is counted.
    void BeginRecord() { ++count_; }
    // Appends one value with EscapeValue applied, followed by a TAB.
    void AppendValue(std::string_view value) {
        // Room for the worst case, every byte escaped, and the TAB: no buffer edge to watch.
        if (value.size() < Room() / 2) {
            next_ = EscapeInto(next_, value);
            *next_++ = '\t';
        } else {
            AppendValueAcrossBuffers(value);
        }
    }
    void EndRecord() {
        if (Room() >= 2) {
            next_[0] = '\r';
            next_[1] = '\n';
            next_ += 2;
        } else {
            AppendText("\r\n");
        }
    }
    // Appends bytes as they stand (the Outlook reader's records, flattened already).
    void AppendText(std::string_view text);

    std::int32_t Count() const { return count_; }
    // Bytes given to the body so far, also those dropped after a failure.
    std::uint64_t Size() const { return spilled_ + Used(); }
    bool Empty() const { return Size() == 0; }
    // Ok, or the failed operation on the temporary (its code, no text).
    const Status& TemporaryStatus() const { return failure_; }
    // The body's bytes as one text, read back from the temporary where needed; for tests.
    std::string ToString() const;

    // The finished body as the writer copies it, in order: the first `temporaryBytes` bytes of the
    // temporary (none without one), then `rest` from the buffer. The `end` given, a few bytes that
    // follow the body in the file, is placed behind the rest in the buffer's free room where it fits
    // (`endIncluded`), so that the rest and the end go out in one write.
    struct Pieces {
        NativeFile* temporary = nullptr;
        std::uint64_t temporaryBytes = 0;
        std::string_view rest;
        bool endIncluded = false;
    };
    Pieces PiecesEndedBy(std::string_view end);
    // The encoder's state after the body's last byte, and the encoded length of all its bytes (without
    // what the encoder's finish adds).
    std::pair<ContentEncoder, std::uint64_t> MeasuredLength() const;
    // Closes the temporary; its bytes are gone. The writer calls it once it has copied them.
    void Discard() noexcept;

private:
    std::size_t Room() const { return static_cast<std::size_t>(end_ - next_); }
    std::size_t Used() const { return static_cast<std::size_t>(next_ - buffer_.get()); }
    std::string_view Buffered() const { return {buffer_.get(), Used()}; }
    void AppendValueAcrossBuffers(std::string_view value);
    // Makes room: the buffer goes to the temporary (created on first use), or grows without one.
    void Spill();

    std::function<ExportPath()> destination_; // where the temporary goes: the export file's folder
    bool toDisk_ = false;
    std::size_t bufferBytes_;
    std::unique_ptr<char[]> buffer_;
    char* next_ = nullptr; // free room of the buffer: [next_, end_)
    char* end_ = nullptr;
    NativeFile temporary_;
    std::uint64_t spilled_ = 0;  // bytes that left the buffer: in the temporary, or dropped
    ContentEncoder measure_;     // the encoded length of the bytes that left the buffer, from the body's
    std::uint64_t measured_ = 0; // start
    Status failure_;
    std::int32_t count_ = 0;
};

} // namespace duvelin
