/*
 * Turns requests and messages into bytes and back, for both ends of the connection. A request is a
 * magic prefix, seven texts with their lengths and one number, and decodes only as a whole. The
 * writer appends messages to its buffer as tag, length and payload; the reader collects pieces,
 * cuts off whole messages and leaves structured payloads to the decoding functions. Writing and
 * reading mirror each other field by field, so they have to change together. Unreadable bytes give
 * an empty optional for a request and an Error for a message.
 */
#include "readers/OdbcHelperProtocol.h"

#include "common/Error.h"

#include <charconv>
#include <cstring>

namespace duvelin {
namespace {

constexpr std::string_view RequestMagic = "DVO1";
// A message longer than this is taken for output that is not the helper's: no value the data layer
// reads comes near it.
constexpr std::uint32_t LargestMessage = 1u << 30;

// Lowest byte first, whatever the machine's own order: 258 becomes the bytes 2, 1, 0, 0.
void PutU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

// Needs at least four bytes, which the callers check first. Without the cast to unsigned char, a
// byte such as 0xFF could widen to a negative number and set all the higher bits.
std::uint32_t GetU32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= std::uint32_t(static_cast<unsigned char>(bytes[std::size_t(i)])) << (8 * i);
    return value;
}

void PutText(std::string& out, std::string_view text) {
    PutU32(out, std::uint32_t(text.size()));
    out.append(text);
}

// Reads the texts of a list; false when the bytes are not exactly such a list.
bool ReadTexts(std::string_view bytes, std::vector<std::string>& texts) {
    if (bytes.size() < 4)
        return false;
    const std::uint32_t count = GetU32(bytes);
    bytes.remove_prefix(4);
    // Each text takes at least its four length bytes, so with 12 bytes left a count of 3 passes
    // and 4 fails. Tested before the reserve, a wrong count cannot ask for a huge allocation.
    if (count > bytes.size() / 4)
        return false;
    texts.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (bytes.size() < 4)
            return false;
        const std::uint32_t length = GetU32(bytes);
        bytes.remove_prefix(4);
        // substr would quietly shorten the text instead of failing, so the length is tested first.
        if (length > bytes.size())
            return false;
        texts.emplace_back(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return bytes.empty();
}

[[noreturn]] void NotTheHelpers() {
    throw Error("Die Ausgabe des Hilfsprogramms ist nicht lesbar.");
}

// Takes three texts from `first` on, which the caller has checked to exist. A native code without
// leading digits, or too large for its type, is refused.
OdbcDiagnostic DiagnosticOf(const std::vector<std::string>& texts, std::size_t first) {
    OdbcDiagnostic diagnostic;
    diagnostic.sqlState = texts[first];
    const std::string& native = texts[first + 1];
    if (std::from_chars(native.data(), native.data() + native.size(), diagnostic.nativeError).ec !=
        std::errc{})
        NotTheHelpers();
    diagnostic.text = texts[first + 2];
    return diagnostic;
}

} // namespace

std::string EncodeRequest(const OdbcHelperRequest& request) {
    std::string out(RequestMagic);
    const RegionalSettings& regional = request.regional;
    // Nothing in the bytes names these texts: DecodeRequest tells them apart by this order alone,
    // so both lists must stay the same.
    for (std::string_view text :
         {std::string_view(request.dataSourceName), std::string_view(request.statement),
          std::string_view(regional.decimalSeparator), std::string_view(regional.shortDateFormat),
          std::string_view(regional.longTimeFormat), std::string_view(regional.amDesignator),
          std::string_view(regional.pmDesignator)})
        PutText(out, text);
    PutU32(out, request.loginTimeoutSeconds);
    return out;
}

std::optional<OdbcHelperRequest> DecodeRequest(std::string_view bytes) {
    if (!bytes.starts_with(RequestMagic))
        return std::nullopt;
    bytes.remove_prefix(RequestMagic.size());
    OdbcHelperRequest request;
    RegionalSettings& regional = request.regional;
    for (std::string* text :
         {&request.dataSourceName, &request.statement, &regional.decimalSeparator, &regional.shortDateFormat,
          &regional.longTimeFormat, &regional.amDesignator, &regional.pmDesignator}) {
        // The 4 is subtracted from the size, already known to be large enough, because adding it
        // to a length near the 32-bit limit could wrap around where size_t has 32 bits.
        if (bytes.size() < 4 || GetU32(bytes) > bytes.size() - 4)
            return std::nullopt;
        const std::uint32_t length = GetU32(bytes);
        text->assign(bytes.substr(4, length));
        bytes.remove_prefix(4 + std::size_t(length));
    }
    // Exactly the login timeout must remain: fewer bytes mean a request cut short, more mean that
    // something follows it.
    if (bytes.size() != 4)
        return std::nullopt;
    request.loginTimeoutSeconds = GetU32(bytes);
    return request;
}

// The length stands before the payload, so it is summed up first: 4 for the count, then 4 plus the
// size for each text. The names "ID" and "Name" give 4 + 6 + 8 = 18.
void OdbcHelperWriter::Frame(OdbcHelperTag tag, const std::vector<std::string_view>& texts) {
    std::size_t length = 4;
    for (std::string_view text : texts)
        length += 4 + text.size();
    buffer_.push_back(char(tag));
    PutU32(buffer_, std::uint32_t(length));
    PutU32(buffer_, std::uint32_t(texts.size()));
    for (std::string_view text : texts)
        PutText(buffer_, text);
}

void OdbcHelperWriter::FieldNames(const std::vector<std::string>& names) {
    Frame(OdbcHelperTag::FieldNames, std::vector<std::string_view>(names.begin(), names.end()));
}

void OdbcHelperWriter::RecordBegun() {
    buffer_.push_back(char(OdbcHelperTag::RecordBegun));
    PutU32(buffer_, 0);
}

// The text's own length serves as the message length, so the payload is the bare value, without
// the count and inner length that Frame writes.
void OdbcHelperWriter::Value(std::string_view text) {
    buffer_.push_back(char(OdbcHelperTag::Value));
    PutText(buffer_, text);
}

void OdbcHelperWriter::RecordEnded() {
    buffer_.push_back(char(OdbcHelperTag::RecordEnded));
    PutU32(buffer_, 0);
}

void OdbcHelperWriter::Warning(const OdbcDiagnostic& warning) {
    const std::string native = std::to_string(warning.nativeError);
    Frame(OdbcHelperTag::Warning, {warning.sqlState, native, warning.text});
}

void OdbcHelperWriter::ConnectFailed(std::string_view message, const OdbcDiagnostics& records) {
    std::vector<std::string> natives;
    natives.reserve(records.size());
    std::vector<std::string_view> texts{message};
    // All native codes become strings before the first view of one is taken; a vector that grew
    // later could move them and leave the views dangling.
    for (const OdbcDiagnostic& record : records)
        natives.push_back(std::to_string(record.nativeError));
    for (std::size_t i = 0; i < records.size(); ++i) {
        texts.push_back(records[i].sqlState);
        texts.push_back(natives[i]);
        texts.push_back(records[i].text);
    }
    Frame(OdbcHelperTag::ConnectFailed, texts);
}

void OdbcHelperWriter::Failed(std::string_view kind, std::string_view message) {
    Frame(OdbcHelperTag::Failed, {kind, message});
}

void OdbcHelperWriter::Done() {
    buffer_.push_back(char(OdbcHelperTag::Done));
    PutU32(buffer_, 0);
}

void OdbcHelperReader::Feed(std::string_view bytes) {
    // What was handed out is dropped before the buffer grows, so it holds about one piece at a time.
    if (consumed_ > 0) {
        buffer_.erase(0, consumed_);
        consumed_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<OdbcHelperFrame> OdbcHelperReader::Next() {
    const std::string_view rest = std::string_view(buffer_).substr(consumed_);
    // Tag and length take five bytes. Until a message is whole, consumed_ stays as it is, so the
    // same bytes are looked at again after the next Feed.
    if (rest.size() < 5)
        return std::nullopt;
    const char tag = rest[0];
    // strchr also finds the zero that ends the list, so a zero byte needs a test of its own.
    if (std::strchr("NBVEWCXD", tag) == nullptr || tag == '\0')
        NotTheHelpers();
    const std::uint32_t length = GetU32(rest.substr(1));
    // Tested before the payload is waited for; otherwise a senseless length would keep the reader
    // collecting bytes for a message that never becomes whole.
    if (length > LargestMessage)
        NotTheHelpers();
    if (rest.size() - 5 < length)
        return std::nullopt;
    consumed_ += 5 + std::size_t(length);
    return OdbcHelperFrame{OdbcHelperTag(tag), rest.substr(5, length)};
}

std::vector<std::string> DecodeTexts(std::string_view payload) {
    std::vector<std::string> texts;
    if (!ReadTexts(payload, texts))
        NotTheHelpers();
    return texts;
}

OdbcDiagnostic DecodeWarning(std::string_view payload) {
    const std::vector<std::string> texts = DecodeTexts(payload);
    if (texts.size() != 3)
        NotTheHelpers();
    return DiagnosticOf(texts, 0);
}

std::pair<std::string, OdbcDiagnostics> DecodeConnectFailure(std::string_view payload) {
    const std::vector<std::string> texts = DecodeTexts(payload);
    // One message, then groups of three: 1, 4 or 7 texts pass, 3 do not. The test for empty comes
    // first because 0 - 1 wraps to a number that three divides.
    if (texts.empty() || (texts.size() - 1) % 3 != 0)
        NotTheHelpers();
    OdbcDiagnostics records;
    for (std::size_t first = 1; first < texts.size(); first += 3)
        records.push_back(DiagnosticOf(texts, first));
    return {texts[0], std::move(records)};
}

} // namespace duvelin
