#pragma once

#include "export/ExportBody.h"
#include "export/ExportDestination.h"
#include "export/ExportPath.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace duvelin {

// What an export file holds below its two header lines: a text, or a body a reader built.
class ExportContent {
public:
    ExportContent(std::string_view text) : text_(text) {}
    ExportContent(const char* text) : text_(text) {}
    ExportContent(const std::string& text) : text_(text) {}
    ExportContent(ExportBody& body) : body_(&body) {}

    std::string_view Text() const { return text_; }
    ExportBody* Body() const { return body_; }

private:
    std::string_view text_;
    ExportBody* body_ = nullptr;
};

// Writes the source line and CR LF, "#Lines: " with the count and CR LF, then the content and CR LF.
// Nothing is written when the data folder is empty or the path is too long. A failure is the
// FileFailure of the export file's path with the failed operation's code, the text the user is shown.
// An ExportBody whose temporary failed is reported with that failure's code, and no file of that name
// is left; its temporary is closed (and so gone) on every path.
Status WriteExportFile(ExportDestination& destination, const ExportPath& path, std::string_view sourceLine,
                       std::int32_t recordCount, ExportContent content);
// The same, to the file on disk (FileDestination).
Status WriteExportFile(const ExportPath& path, std::string_view sourceLine, std::int32_t recordCount,
                       ExportContent content);

} // namespace duvelin
