#pragma once

#include "export/BodyFile.h"
#include "export/ContentEncoder.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace duvelin {

// Value rules. EscapeValue writes TAB, LF and CR as the two-byte texts "\t", "\n" and "\r";
// FlattenValue makes each of them one space. Every other byte, a backslash included, stays.
std::string EscapeValue(std::string_view value);
std::string FlattenValue(std::string_view value);
// EscapeValue appended to `out` without a temporary.
void AppendEscapedValue(std::string& out, std::string_view value);
// EscapeValue written to `out`, which has room for twice the value's bytes; returns the end of what
// was written.
char* EscapeInto(char* out, std::string_view value);

// The log text that shows a result's field names: "FeldNamen: " CR LF, then per field four spaces,
// the name and CR LF.
std::string FieldNameDisplay(const std::vector<std::string>& names);

// How a reader's field-name line starts: the database reader puts a TAB after "#Fieldnames: ", the
// address-book reader does not. Both end the line with LF CR.
enum class FieldNameStyle { Database, AddressBook };

// Export files are written into the data folder; a path longer than this is a failed write.
inline constexpr std::size_t MaxExportPathLength = 255;

// The path of an export file: the data folder text and a name part joined as they stand. An empty data
// folder names no folder, so nothing may be written there (the joined text would be a root path).
struct ExportPath {
    std::string text;
    bool folderNamed = true;
};
ExportPath JoinExportPath(std::string_view dataFolder, std::string_view namePart);

// Name parts, each beginning with the platform's separator: "Export-<n>.txt" for statement n of the
// database reader, "Incredimail.txt" for the address book.
std::string StatementNamePart(int number);
std::string AddressBookNamePart();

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

private:
    friend Status WriteExportFile(ExportDestination&, const ExportPath&, std::string_view, std::int32_t,
                                  ExportBody&);

    std::size_t Room() const { return static_cast<std::size_t>(end_ - next_); }
    std::size_t Used() const { return static_cast<std::size_t>(next_ - buffer_.get()); }
    std::string_view Buffered() const { return {buffer_.get(), Used()}; }
    void AppendValueAcrossBuffers(std::string_view value);
    // Makes room: the buffer goes to the temporary (created on first use), or grows without one.
    void Spill();
    // Closes the temporary; its bytes are gone.
    void Discard() noexcept;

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

// Writes the source line and CR LF, "#Lines: " with the count and CR LF, then the body and CR LF. The
// body comes in pieces that are written one after the other, as one text, or as an ExportBody. Nothing
// is written when the data folder is empty or the path is too long. A failure is the FileFailure of the
// export file's path with the failed operation's code, the text the user is shown. An ExportBody whose
// temporary failed is reported with that failure's code, and no file of that name is left; its
// temporary is closed (and so gone) on every path.
Status WriteExportFile(ExportDestination& destination, const ExportPath& path, std::string_view sourceLine,
                       std::int32_t recordCount, std::span<const std::string_view> body);
Status WriteExportFile(ExportDestination& destination, const ExportPath& path, std::string_view sourceLine,
                       std::int32_t recordCount, std::string_view body);
Status WriteExportFile(const ExportPath& path, std::string_view sourceLine, std::int32_t recordCount,
                       std::string_view body);
Status WriteExportFile(ExportDestination& destination, const ExportPath& path, std::string_view sourceLine,
                       std::int32_t recordCount, ExportBody& body);
Status WriteExportFile(const ExportPath& path, std::string_view sourceLine, std::int32_t recordCount,
                       ExportBody& body);

} // namespace duvelin
