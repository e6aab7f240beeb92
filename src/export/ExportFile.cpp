#include "export/ExportFile.h"

#include "common/Text.h"
#include "export/WrittenExports.h"

#include <cerrno>
#include <optional>
#include <utility>

namespace duvelin {

namespace {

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

// Writes the content and the CR LF that ends it: a body's temporary first, then the rest, in one
// write with the CR LF where the body's buffer has room for it.
Status WriteContent(ExportDestination& destination, const ExportContent& content) {
    constexpr std::string_view End = "\r\n";
    ExportBody* body = content.Body();
    const ExportBody::Pieces pieces =
        body ? body->PiecesEndedBy(End) : ExportBody::Pieces{{}, 0, content.Text()};
    Status status;
    if (pieces.temporary)
        status = destination.CopyFrom(*pieces.temporary, pieces.temporaryBytes);
    if (status.Ok())
        status = destination.Write(pieces.rest);
    if (status.Ok() && !pieces.endIncluded)
        status = destination.Write(End);
    return status;
}

// The encoder's state after the content's last byte and the encoded length of its bytes.
std::pair<ContentEncoder, std::uint64_t> MeasureContent(const ExportContent& content) {
    if (const ExportBody* body = content.Body())
        return body->MeasuredLength();
    ContentEncoder measure;
    const std::uint64_t length = measure.Measure(content.Text());
    return {measure, length};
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

Status WriteExportFile(ExportDestination& destination, const ExportPath& path, std::string_view sourceLine,
                       std::int32_t recordCount, ExportContent content) {
    // A body's temporary goes on every path: closing it is what removes it.
    struct DiscardAtEnd {
        ExportBody* body;
        ~DiscardAtEnd() {
            if (body)
                body->Discard();
        }
    } discard{content.Body()};

    if (!path.folderNamed)
        return WriteFailed(path, ENOENT);
    if (path.text.size() > MaxExportPathLength)
        return WriteFailed(path, ENAMETOOLONG);
    if (const ExportBody* body = content.Body(); body && !body->TemporaryStatus().Ok()) {
        destination.Remove(path.text);
        return WriteFailed(path, body->TemporaryStatus().Code());
    }

    Status status = destination.Create(path.text);
    const bool created = status.Ok();
    const std::string head = HeadLines(sourceLine, recordCount);
    if (status.Ok())
        status = destination.Write(head);
    if (status.Ok())
        status = WriteContent(destination, content);
    if (status.Ok()) {
        const auto [measure, bodyLength] = MeasureContent(content);
        if (const auto length = JoinedContentLength(head, measure, bodyLength))
            destination.RecordContentLength(*length);
    }
    return Finish(destination, path, std::move(status), created);
}

Status WriteExportFile(const ExportPath& path, std::string_view sourceLine, std::int32_t recordCount,
                       ExportContent content) {
    FileDestination destination;
    return WriteExportFile(destination, path, sourceLine, recordCount, content);
}

} // namespace duvelin
