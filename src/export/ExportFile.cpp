#include "export/ExportFile.h"

#include "common/Paths.h"
#include "common/Text.h"

#include <cerrno>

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

} // namespace

void AppendEscapedValue(std::string& out, std::string_view value) {
    // Copies runs of ordinary bytes in one piece; most values hold no byte to escape.
    const char* run = value.data();
    const char* end = run + value.size();
    for (const char* p = run; p != end; ++p) {
        if (static_cast<unsigned char>(*p) > '\r')
            continue;
        if (char letter = EscapeLetter(*p)) {
            out.append(run, p);
            out += '\\';
            out += letter;
            run = p + 1;
        }
    }
    out.append(run, end);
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

void ExportBody::AddFieldNames(FieldNameStyle style, const std::vector<std::string>& names) {
    text_ += "#Fieldnames: ";
    if (style == FieldNameStyle::Database)
        text_ += '\t';
    for (const auto& name : names) {
        text_ += name;
        text_ += '\t';
    }
    text_ += "\n\r";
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
                            std::string_view sourceLine, std::int32_t recordCount, std::string_view body) {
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
    if (code == 0)
        code = destination.Write(body);
    if (code == 0)
        code = destination.Write("\r\n");
    int closeCode = destination.Close();
    if (code == 0)
        code = closeCode;
    return code == 0 ? WriteResult{} : Failure(path, code);
}

WriteResult WriteExportFile(const ExportPath& path, std::string_view sourceLine, std::int32_t recordCount,
                            std::string_view body) {
    FileDestination destination;
    return WriteExportFile(destination, path, sourceLine, recordCount, body);
}

} // namespace duvelin
