#include "export/ExportFile.h"

#include "common/Paths.h"
#include "common/Text.h"
#include "export/ContentLengthRecord.h"
#include "export/WrittenExports.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace duvelin {

namespace {

char EscapeLetter(char c) {
    switch (c) {
    case '\t':
        return 't';
    case '\n':
        return 'n';
    case '\r':
        return 'r';
    default:
        return 0;
    }
}

// Whether any of the eight bytes of `word` is below 0x0E, where TAB, LF and CR lie. The test is exact
// for any threshold up to 0x80, whatever the byte order.
bool HasByteBelow0E(std::uint64_t word) {
    constexpr std::uint64_t Ones = 0x0101010101010101;
    constexpr std::uint64_t HighBits = 0x8080808080808080;
    return ((word - Ones * 0x0E) & ~word & HighBits) != 0;
}

char* EscapeByte(char* out, char c) {
    if (static_cast<unsigned char>(c) > '\r') {
        *out = c;
        return out + 1;
    }
    if (char letter = EscapeLetter(c)) {
        out[0] = '\\';
        out[1] = letter;
        return out + 2;
    }
    *out = c;
    return out + 1;
}

// The source line and the count line, each with its CR LF.
std::string HeadLines(std::string_view sourceLine, std::int32_t recordCount) {
    std::string head;
    head.reserve(sourceLine.size() + 24);
    head.append(sourceLine).append("\r\n#Lines: ").append(IntToText(recordCount)).append("\r\n");
    return head;
}

// A write of the export file that failed: whatever lies at its path is not this run's, and the upload
// must not send it.
Status WriteFailed(const ExportPath& path, int code) {
    NoteExportFailed(path.text);
    return FileFailure(path.text, code);
}

// The encoded upload length of a file made of `head` and a body whose bytes `body` measured from its
// start as `bodyLength`, followed by the CR LF that ends the body.
std::optional<std::uint64_t> JoinedContentLength(std::string_view head, ContentEncoder body,
                                                 std::uint64_t bodyLength) {
    ContentEncoder encoder;
    std::uint64_t length = encoder.Measure(head);
    if (!encoder.AtStart()) // the head ends with CR LF, so this does not happen; measured at upload then
        return std::nullopt;
    length += bodyLength + body.Measure("\r\n");
    return length + body.MeasureFinish();
}

// Closes the export file. One that could not be written whole is removed, so that the upload never
// sends a cut file that may look whole.
Status Finish(ExportDestination& destination, const ExportPath& path, Status status, bool created) {
    Status closed = destination.Close();
    if (status.Ok())
        status = std::move(closed);
    if (status.Ok()) {
        NoteExportWritten(path.text);
        return {};
    }
    if (created)
        destination.Remove(path.text);
    return WriteFailed(path, status.Code());
}

} // namespace

char* EscapeInto(char* out, std::string_view value) {
    const char* in = value.data();
    std::size_t left = value.size();
    // Eight bytes at a time: most words of real data hold no byte below 0x0E and are copied whole.
    for (; left >= 8; in += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, in, 8);
        if (!HasByteBelow0E(word)) {
            std::memcpy(out, in, 8);
            out += 8;
            continue;
        }
        for (int i = 0; i < 8; ++i)
            out = EscapeByte(out, in[i]);
    }
    for (; left > 0; --left)
        out = EscapeByte(out, *in++);
    return out;
}

void AppendEscapedValue(std::string& out, std::string_view value) {
    const std::size_t at = out.size();
    out.resize(at + 2 * value.size());
    char* end = EscapeInto(out.data() + at, value);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string EscapeValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    AppendEscapedValue(out, value);
    return out;
}

std::string FlattenValue(std::string_view value) {
    std::string out(value);
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return out;
}

std::string FieldNameDisplay(const std::vector<std::string>& names) {
    std::string out = "FeldNamen: \r\n";
    for (const auto& name : names)
        out += "    " + name + "\r\n";
    return out;
}

namespace {

// The folder an export file lies in: its path up to the separator that begins the name part.
std::string FolderOf(const ExportPath& path) {
    if (!path.folderNamed)
        return {};
    const std::size_t separator = path.text.rfind(PathSep);
    return separator == std::string::npos ? std::string() : path.text.substr(0, separator);
}

} // namespace

ExportBody::ExportBody() : ExportBody(ExportPath{}, DefaultBufferBytes) {
    toDisk_ = false;
}

ExportBody::ExportBody(const ExportPath& destination, std::size_t bufferBytes)
    : ExportBody([destination] { return destination; }, bufferBytes) {}

ExportBody::ExportBody(std::function<ExportPath()> destination, std::size_t bufferBytes)
    : destination_(std::move(destination)), toDisk_(true),
      bufferBytes_(std::max<std::size_t>(bufferBytes, 16)),
      buffer_(std::make_unique_for_overwrite<char[]>(bufferBytes_)), next_(buffer_.get()),
      end_(buffer_.get() + bufferBytes_) {}

ExportBody::~ExportBody() = default;

ExportBody::ExportBody(ExportBody&& other) noexcept
    : destination_(std::move(other.destination_)), toDisk_(other.toDisk_), bufferBytes_(other.bufferBytes_),
      buffer_(std::move(other.buffer_)), next_(std::exchange(other.next_, nullptr)),
      end_(std::exchange(other.end_, nullptr)), temporary_(std::move(other.temporary_)),
      spilled_(std::exchange(other.spilled_, 0)), measure_(std::exchange(other.measure_, {})),
      measured_(std::exchange(other.measured_, 0)), failure_(std::exchange(other.failure_, {})),
      count_(std::exchange(other.count_, 0)) {}

ExportBody& ExportBody::operator=(ExportBody&& other) noexcept {
    if (this != &other) {
        destination_ = std::move(other.destination_);
        toDisk_ = other.toDisk_;
        bufferBytes_ = other.bufferBytes_;
        buffer_ = std::move(other.buffer_);
        next_ = std::exchange(other.next_, nullptr);
        end_ = std::exchange(other.end_, nullptr);
        temporary_ = std::move(other.temporary_);
        spilled_ = std::exchange(other.spilled_, 0);
        measure_ = std::exchange(other.measure_, {});
        measured_ = std::exchange(other.measured_, 0);
        failure_ = std::exchange(other.failure_, {});
        count_ = std::exchange(other.count_, 0);
    }
    return *this;
}

void ExportBody::Spill() {
    if (!buffer_) { // moved from: starts anew, in memory
        buffer_ = std::make_unique_for_overwrite<char[]>(bufferBytes_);
        next_ = buffer_.get();
        end_ = buffer_.get() + bufferBytes_;
        toDisk_ = false;
        return;
    }
    if (!toDisk_) {
        const std::size_t used = Used();
        bufferBytes_ *= 2;
        auto grown = std::make_unique_for_overwrite<char[]>(bufferBytes_);
        std::memcpy(grown.get(), buffer_.get(), used);
        buffer_ = std::move(grown);
        next_ = buffer_.get() + used;
        end_ = buffer_.get() + bufferBytes_;
        return;
    }
    if (failure_.Ok() && !temporary_.IsOpen()) {
        const std::string folder = FolderOf(destination_());
        Result<NativeFile> created = folder.empty() ? Status::Failed(ENOENT) : CreateBodyTemporary(folder);
        if (created.Ok())
            temporary_ = std::move(created.Value());
        else
            failure_ = created.Failure();
    }
    if (failure_.Ok()) {
        // Measured while the buffer is still in the cache: the upload need not read the file for it.
        measured_ += measure_.Measure(Buffered());
        failure_ = temporary_.Write(Buffered());
    }
    if (!failure_.Ok())
        Discard();
    spilled_ += Used();
    next_ = buffer_.get();
}

void ExportBody::Discard() noexcept {
    temporary_ = NativeFile();
}

void ExportBody::AppendText(std::string_view text) {
    while (!text.empty()) {
        if (next_ == end_)
            Spill();
        const std::size_t take = std::min(Room(), text.size());
        std::memcpy(next_, text.data(), take);
        next_ += take;
        text.remove_prefix(take);
    }
}

void ExportBody::AppendValueAcrossBuffers(std::string_view value) {
    // Each step escapes as much as surely fits into the rest of the buffer, so a long value is split
    // between two fillings; they are written one after the other, so the split does not show.
    while (!value.empty()) {
        if (Room() < 2)
            Spill();
        const std::size_t take = std::min(value.size(), Room() / 2);
        next_ = EscapeInto(next_, value.substr(0, take));
        value.remove_prefix(take);
    }
    if (next_ == end_)
        Spill();
    *next_++ = '\t';
}

void ExportBody::AddFieldNames(FieldNameStyle style, const std::vector<std::string>& names) {
    AppendText(style == FieldNameStyle::Database ? "#Fieldnames: \t" : "#Fieldnames: ");
    for (const auto& name : names) {
        AppendText(name);
        AppendText("\t");
    }
    AppendText("\n\r");
}

std::string ExportBody::ToString() const {
    std::string text(temporary_.IsOpen() ? spilled_ : 0, '\0');
    if (!text.empty()) {
        auto& temporary = const_cast<NativeFile&>(temporary_);
        const Result<std::size_t> read = temporary.ReadAt(0, text.data(), text.size());
        text.resize(read.Ok() ? read.Value() : 0);
    }
    return text.append(Buffered());
}

ExportPath JoinExportPath(std::string_view dataFolder, std::string_view namePart) {
    ExportPath path;
    path.text.reserve(dataFolder.size() + namePart.size());
    path.text.append(dataFolder).append(namePart);
    path.folderNamed = !dataFolder.empty();
    return path;
}

std::string StatementNamePart(int number) {
    return std::string(PathSep) + "Export-" + IntToText(number) + ".txt";
}

std::string AddressBookNamePart() {
    return std::string(PathSep) + "Incredimail.txt";
}

Status ExportDestination::CopyFrom(NativeFile& from, std::uint64_t size) {
    constexpr std::size_t Block = std::size_t{1} << 20;
    std::string block(Block, '\0');
    for (std::uint64_t copied = 0; copied < size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - copied, Block));
        const Result<std::size_t> got = from.ReadAt(copied, block.data(), want);
        if (!got.Ok())
            return got.Failure();
        if (got.Value() == 0)
            return Status::Failed(EIO);
        if (Status written = Write(std::string_view(block.data(), got.Value())); !written.Ok())
            return written;
        copied += got.Value();
    }
    return {};
}

void ExportDestination::RecordContentLength(std::uint64_t) {}

void ExportDestination::Remove(const std::string&) {}

Status FileDestination::Create(const std::string& path) {
    file_ = NativeFile();
    measured_.reset();
    Result<NativeFile> created = CreateExportFile(path);
    if (!created.Ok())
        return created.Failure();
    file_ = std::move(created.Value());
    return {};
}

Status FileDestination::Write(std::string_view bytes) {
    return file_.Write(bytes);
}

Status FileDestination::CopyFrom(NativeFile& from, std::uint64_t size) {
    return CopyFileBytes(from, size, file_);
}

Status FileDestination::Close() {
    const std::optional<Measured> measured = std::exchange(measured_, std::nullopt);
    Status closed = file_.Close();
    if (closed.Ok() && measured)
        RememberContentLength(measured->file, measured->contentLength);
    return closed;
}

// The identity is taken from the open file, so it is the file these bytes went to.
void FileDestination::RecordContentLength(std::uint64_t contentLength) {
    const Result<FileIdentity> identity = file_.Identity();
    if (identity.Ok())
        measured_ = Measured{identity.Value(), contentLength};
    else
        measured_.reset();
}

void FileDestination::Remove(const std::string& path) {
    RemoveFile(path);
}

Status WriteExportFile(ExportDestination& destination, const ExportPath& path, std::string_view sourceLine,
                       std::int32_t recordCount, std::span<const std::string_view> body) {
    if (!path.folderNamed)
        return WriteFailed(path, ENOENT);
    if (path.text.size() > MaxExportPathLength)
        return WriteFailed(path, ENAMETOOLONG);

    Status status = destination.Create(path.text);
    const bool created = status.Ok();
    const std::string head = HeadLines(sourceLine, recordCount);
    if (status.Ok())
        status = destination.Write(head);
    ContentEncoder measure;
    std::uint64_t bodyLength = 0;
    for (std::size_t i = 0; status.Ok() && i < body.size(); ++i) {
        status = destination.Write(body[i]);
        bodyLength += measure.Measure(body[i]);
    }
    if (status.Ok())
        status = destination.Write("\r\n");
    if (status.Ok()) {
        if (const auto length = JoinedContentLength(head, measure, bodyLength))
            destination.RecordContentLength(*length);
    }
    return Finish(destination, path, std::move(status), created);
}

Status WriteExportFile(ExportDestination& destination, const ExportPath& path, std::string_view sourceLine,
                       std::int32_t recordCount, std::string_view body) {
    return WriteExportFile(destination, path, sourceLine, recordCount, std::span(&body, 1));
}

Status WriteExportFile(const ExportPath& path, std::string_view sourceLine, std::int32_t recordCount,
                       std::string_view body) {
    FileDestination destination;
    return WriteExportFile(destination, path, sourceLine, recordCount, body);
}

Status WriteExportFile(ExportDestination& destination, const ExportPath& path, std::string_view sourceLine,
                       std::int32_t recordCount, ExportBody& body) {
    // The temporary goes on every path: closing it is what removes it.
    struct DiscardAtEnd {
        ExportBody& body;
        ~DiscardAtEnd() { body.Discard(); }
    } discard{body};

    if (!path.folderNamed)
        return WriteFailed(path, ENOENT);
    if (path.text.size() > MaxExportPathLength)
        return WriteFailed(path, ENAMETOOLONG);
    if (!body.failure_.Ok()) {
        destination.Remove(path.text);
        return WriteFailed(path, body.failure_.Code());
    }

    Status status = destination.Create(path.text);
    const bool created = status.Ok();
    const std::string head = HeadLines(sourceLine, recordCount);
    if (status.Ok())
        status = destination.Write(head);
    if (status.Ok() && body.temporary_.IsOpen())
        status = destination.CopyFrom(body.temporary_, body.spilled_);
    // The rest of the body and the line break that ends it, in one piece where the buffer has room.
    if (status.Ok() && body.Room() >= 2) {
        body.next_[0] = '\r';
        body.next_[1] = '\n';
        status = destination.Write(std::string_view(body.buffer_.get(), body.Used() + 2));
    } else if (status.Ok()) {
        status = destination.Write(body.Buffered());
        if (status.Ok())
            status = destination.Write("\r\n");
    }
    if (status.Ok()) {
        ContentEncoder measure = body.measure_;
        const std::uint64_t bodyLength = body.measured_ + measure.Measure(body.Buffered());
        if (const auto length = JoinedContentLength(head, measure, bodyLength))
            destination.RecordContentLength(*length);
    }
    return Finish(destination, path, std::move(status), created);
}

Status WriteExportFile(const ExportPath& path, std::string_view sourceLine, std::int32_t recordCount,
                       ExportBody& body) {
    FileDestination destination;
    return WriteExportFile(destination, path, sourceLine, recordCount, body);
}

} // namespace duvelin
