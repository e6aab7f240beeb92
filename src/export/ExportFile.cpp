#include "export/ExportFile.h"

#include "common/Paths.h"
#include "common/Text.h"
#include "export/BodyMemory.h"

#include <algorithm>
#include <cerrno>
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

// errno after a failed C library call, or a general I/O code when the library left none.
int LastFileError() {
    return errno != 0 ? errno : EIO;
}

WriteResult Failure(const ExportPath& path, int code) {
    return {false, code, "ERROR! (" + path.text + ") IORESULT:" + IntToText(code)};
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

ExportBody::ExportBody(std::size_t chunkBytes) : chunkBytes_(std::max<std::size_t>(chunkBytes, 16)) {}

ExportBody::~ExportBody() {
    Release();
}

ExportBody::ExportBody(ExportBody&& other) noexcept
    : chunkBytes_(other.chunkBytes_), chunks_(std::exchange(other.chunks_, {})),
      next_(std::exchange(other.next_, nullptr)), end_(std::exchange(other.end_, nullptr)),
      fullBytes_(std::exchange(other.fullBytes_, 0)), count_(std::exchange(other.count_, 0)) {}

ExportBody& ExportBody::operator=(ExportBody&& other) noexcept {
    if (this != &other) {
        Release();
        chunkBytes_ = other.chunkBytes_;
        chunks_ = std::exchange(other.chunks_, {});
        next_ = std::exchange(other.next_, nullptr);
        end_ = std::exchange(other.end_, nullptr);
        fullBytes_ = std::exchange(other.fullBytes_, 0);
        count_ = std::exchange(other.count_, 0);
    }
    return *this;
}

void ExportBody::Release() noexcept {
    for (const Chunk& chunk : chunks_)
        ReleaseBodyMemory(chunk.data, chunkBytes_);
    chunks_.clear();
    next_ = end_ = nullptr;
    fullBytes_ = 0;
}

void ExportBody::StartChunk() {
    chunks_.reserve(chunks_.size() + 1);
    char* data = static_cast<char*>(AllocateBodyMemory(chunkBytes_));
    if (!chunks_.empty()) {
        chunks_.back().used = CurrentUsed();
        fullBytes_ += chunks_.back().used;
    }
    chunks_.push_back({data, 0});
    next_ = data;
    end_ = data + chunkBytes_;
}

void ExportBody::AppendText(std::string_view text) {
    while (!text.empty()) {
        if (next_ == end_)
            StartChunk();
        const std::size_t take = std::min(Room(), text.size());
        std::memcpy(next_, text.data(), take);
        next_ += take;
        text.remove_prefix(take);
    }
}

void ExportBody::AppendValueAcrossChunks(std::string_view value) {
    // Each step escapes as much as surely fits into the rest of the chunk, so a long value is split
    // between chunks; the pieces are written one after the other, so the split does not show.
    while (!value.empty()) {
        if (Room() < 2)
            StartChunk();
        const std::size_t take = std::min(value.size(), Room() / 2);
        next_ = EscapeInto(next_, value.substr(0, take));
        value.remove_prefix(take);
    }
    if (next_ == end_)
        StartChunk();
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

std::vector<std::string_view> ExportBody::Pieces() const {
    std::vector<std::string_view> pieces;
    pieces.reserve(chunks_.size());
    for (const Chunk& chunk : chunks_)
        pieces.emplace_back(chunk.data, &chunk == &chunks_.back() ? CurrentUsed() : chunk.used);
    return pieces;
}

std::string ExportBody::ToString() const {
    std::string text;
    text.reserve(Size());
    for (std::string_view piece : Pieces())
        text.append(piece);
    return text;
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

void FileDestination::Closer::operator()(std::FILE* file) const {
    std::fclose(file);
}

FileDestination::FileDestination() = default;
FileDestination::~FileDestination() = default;

int FileDestination::Create(const std::string& path) {
    file_.reset();
    errno = 0;
    file_.reset(std::fopen(path.c_str(), "wb"));
    return file_ ? 0 : LastFileError();
}

int FileDestination::Write(std::string_view bytes) {
    if (!file_)
        return EBADF;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size())
        return LastFileError();
    return 0;
}

int FileDestination::Close() {
    if (!file_)
        return 0;
    errno = 0;
    // fclose flushes the buffer: a full disk may only show here.
    int result = std::fclose(file_.release());
    return result == 0 ? 0 : LastFileError();
}

WriteResult WriteExportFile(ExportDestination& destination, const ExportPath& path,
                            std::string_view sourceLine, std::int32_t recordCount,
                            std::span<const std::string_view> body) {
    if (!path.folderNamed)
        return Failure(path, ENOENT);
    if (path.text.size() > MaxExportPathLength)
        return Failure(path, ENAMETOOLONG);

    std::string head;
    head.reserve(sourceLine.size() + 24);
    head.append(sourceLine).append("\r\n#Lines: ").append(IntToText(recordCount)).append("\r\n");

    int code = destination.Create(path.text);
    if (code == 0)
        code = destination.Write(head);
    for (std::size_t i = 0; code == 0 && i < body.size(); ++i)
        code = destination.Write(body[i]);
    if (code == 0)
        code = destination.Write("\r\n");
    int closeCode = destination.Close();
    if (code == 0)
        code = closeCode;
    return code == 0 ? WriteResult{} : Failure(path, code);
}

WriteResult WriteExportFile(ExportDestination& destination, const ExportPath& path,
                            std::string_view sourceLine, std::int32_t recordCount, std::string_view body) {
    return WriteExportFile(destination, path, sourceLine, recordCount, std::span(&body, 1));
}

WriteResult WriteExportFile(const ExportPath& path, std::string_view sourceLine, std::int32_t recordCount,
                            std::string_view body) {
    FileDestination destination;
    return WriteExportFile(destination, path, sourceLine, recordCount, body);
}

WriteResult WriteExportFile(const ExportPath& path, std::string_view sourceLine, std::int32_t recordCount,
                            const ExportBody& body) {
    FileDestination destination;
    const std::vector<std::string_view> pieces = body.Pieces();
    return WriteExportFile(destination, path, sourceLine, recordCount, pieces);
}

} // namespace duvelin
