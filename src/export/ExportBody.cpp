/*
 * Gathers a body in one buffer and, when that runs out of room, writes it to a temporary file or
 * doubles it in memory. Appending moves next_ towards end_, and Spill leaves free room even after
 * a failure, so the append loops end. A body reads as the temporary's bytes followed by the
 * buffer's; ToString, PiecesEndedBy and MeasuredLength join the two in that order.
 */
#include "export/ExportBody.h"

#include "common/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace duvelin {

namespace {

// The folder an export file lies in: its path up to the separator that begins the name part.
std::string FolderOf(const ExportPath& path) {
    // An empty result makes Spill record ENOENT instead of creating a temporary in some other
    // place.
    if (!path.folderNamed)
        return {};
    const std::size_t separator = path.text.rfind(PathSep);
    return separator == std::string::npos ? std::string() : path.text.substr(0, separator);
}

} // namespace

std::string FieldNameDisplay(const std::vector<std::string>& names) {
    std::string out = "FeldNamen: \r\n";
    for (const auto& name : names)
        out += "    " + name + "\r\n";
    return out;
}

ExportBody::ExportBody() : ExportBody(ExportPath{}, DefaultBufferBytes) {
    // The constructor delegated to has set this to true; with false, Spill grows the buffer and
    // never asks for the empty path.
    toDisk_ = false;
}

ExportBody::ExportBody(const ExportPath& destination, std::size_t bufferBytes)
    : ExportBody([destination] { return destination; }, bufferBytes) {}

// The minimum of 16 guarantees that an emptied buffer has the two bytes AppendValueAcrossBuffers
// needs for one escaped byte.
ExportBody::ExportBody(std::function<ExportPath()> destination, std::size_t bufferBytes)
    : destination_(std::move(destination)), toDisk_(true),
      bufferBytes_(std::max<std::size_t>(bufferBytes, 16)),
      buffer_(std::make_unique_for_overwrite<char[]>(bufferBytes_)), next_(buffer_.get()),
      end_(buffer_.get() + bufferBytes_) {}

ExportBody::~ExportBody() = default;

// The pointers stay valid because the heap array changes owner without moving. The source gets
// null pointers, hence no room, so appending to it enters Spill first.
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
    // Creation is tried only while no failure is recorded, so a folder that refused the temporary
    // is not asked again at each full buffer.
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
    // Added after a failure too, so Size keeps counting. While the temporary is open, this is also
    // its length, which ToString and PiecesEndedBy rely on.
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
        // With one byte of room, half of it rounds down to 0 and the loop would never advance.
        // After the spill at least one byte is taken: room 5 takes 2 bytes, which fill at most 4.
        if (Room() < 2)
            Spill();
        const std::size_t take = std::min(value.size(), Room() / 2);
        next_ = EscapeInto(next_, value.substr(0, take));
        value.remove_prefix(take);
    }
    // The last piece may have filled the buffer exactly, and an empty value that met a full buffer
    // skips the loop above.
    if (next_ == end_)
        Spill();
    *next_++ = '\t';
}

void ExportBody::AddFieldNames(FieldNameStyle style, const std::vector<std::string>& names) {
    // Names A and B in Database style give "#Fieldnames: ", TAB, A, TAB, B, TAB, LF, CR.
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

ExportBody::Pieces ExportBody::PiecesEndedBy(std::string_view end) {
    Pieces pieces;
    if (temporary_.IsOpen()) {
        pieces.temporary = &temporary_;
        pieces.temporaryBytes = spilled_;
    }
    // The end is written into the free room without taking it: the body itself stays as it was.
    if (Room() >= end.size()) {
        // next_ stays put, so with 100 bytes used and an end of 2, rest has 102 bytes while Used
        // still says 100. A later append overwrites the end, so the pieces must be consumed before
        // that.
        std::memcpy(next_, end.data(), end.size());
        pieces.rest = std::string_view(buffer_.get(), Used() + end.size());
        pieces.endIncluded = true;
    } else {
        pieces.rest = Buffered();
    }
    return pieces;
}

std::pair<ContentEncoder, std::uint64_t> ExportBody::MeasuredLength() const {
    // A copy, so repeated calls give the same figure. It carries the state left by the spilled
    // bytes: a CR ending the temporary and an LF starting the buffer count as one line end.
    ContentEncoder measure = measure_;
    const std::uint64_t length = measured_ + measure.Measure(Buffered());
    return {measure, length};
}

} // namespace duvelin
