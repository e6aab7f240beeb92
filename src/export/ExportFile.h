#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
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

// The body of an export file as a reader builds it: the field-name line, then one line per record.
// What was built when reading stopped is the body, a record that broke off included (without its CR LF).
//
// The whole body stays in memory until the file is written. It is kept in large chunks: appending fills
// the current chunk and then starts the next, so bytes once appended are never copied again and the
// body takes hardly more memory than its own size (a growing string copies itself at every doubling and
// needs twice the body's size while it does).
class ExportBody {
public:
    static constexpr std::size_t DefaultChunkBytes = std::size_t{8} << 20;

    // `chunkBytes` is the size of each chunk (at least 16); tests use small chunks to reach the edges.
    explicit ExportBody(std::size_t chunkBytes = DefaultChunkBytes);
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
        // Room for the worst case, every byte escaped, and the TAB: no chunk edge to watch.
        if (value.size() < Room() / 2) {
            next_ = EscapeInto(next_, value);
            *next_++ = '\t';
        } else {
            AppendValueAcrossChunks(value);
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

    std::int32_t Count() const { return count_; }
    std::size_t Size() const { return fullBytes_ + (chunks_.empty() ? 0 : CurrentUsed()); }
    bool Empty() const { return Size() == 0; }
    // The body's bytes in order, one piece per chunk; valid until the body changes.
    std::vector<std::string_view> Pieces() const;
    // The body's bytes as one text (a copy), for small bodies and tests.
    std::string ToString() const;

private:
    struct Chunk {
        char* data = nullptr;
        std::size_t used = 0; // kept for full chunks; the current one's is next_ - data
    };

    std::size_t Room() const { return static_cast<std::size_t>(end_ - next_); }
    std::size_t CurrentUsed() const { return static_cast<std::size_t>(next_ - chunks_.back().data); }
    void AppendText(std::string_view text);
    void AppendValueAcrossChunks(std::string_view value);
    void StartChunk();
    void Release() noexcept;

    std::size_t chunkBytes_;
    std::vector<Chunk> chunks_;
    char* next_ = nullptr; // free room of the current chunk: [next_, end_)
    char* end_ = nullptr;
    std::size_t fullBytes_ = 0; // bytes in the chunks before the current one
    std::int32_t count_ = 0;
};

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

// Where an export file's bytes go. Each call returns 0 or the numeric code of the failed file operation.
class ExportDestination {
public:
    virtual ~ExportDestination() = default;
    // Creates the file anew, replacing one of the same name.
    virtual int Create(const std::string& path) = 0;
    virtual int Write(std::string_view bytes) = 0;
    // Closes the file if it is open; also called after a failed Create or Write.
    virtual int Close() = 0;
};

// Files on disk through the C library; codes are errno values.
class FileDestination : public ExportDestination {
public:
    FileDestination();
    ~FileDestination() override;
    FileDestination(const FileDestination&) = delete;
    FileDestination& operator=(const FileDestination&) = delete;

    int Create(const std::string& path) override;
    int Write(std::string_view bytes) override;
    int Close() override;

private:
    struct Closer {
        void operator()(std::FILE* file) const;
    };
    std::unique_ptr<std::FILE, Closer> file_;
};

// The outcome of writing one export file. On failure `message` is the text the user is shown:
// "ERROR! (" + path + ") IORESULT:" + code.
struct WriteResult {
    bool ok = true;
    int errorCode = 0;
    std::string message;
};

// Writes the source line and CR LF, "#Lines: " with the count and CR LF, then the body and CR LF. The
// body comes in pieces that are written one after the other, or as one text. Nothing is written when
// the data folder is empty or the path is too long.
WriteResult WriteExportFile(ExportDestination& destination, const ExportPath& path,
                            std::string_view sourceLine, std::int32_t recordCount,
                            std::span<const std::string_view> body);
WriteResult WriteExportFile(ExportDestination& destination, const ExportPath& path,
                            std::string_view sourceLine, std::int32_t recordCount, std::string_view body);
WriteResult WriteExportFile(const ExportPath& path, std::string_view sourceLine, std::int32_t recordCount,
                            std::string_view body);
WriteResult WriteExportFile(const ExportPath& path, std::string_view sourceLine, std::int32_t recordCount,
                            const ExportBody& body);

} // namespace duvelin
