#pragma once

#include "common/Regional.h"
#include "readers/OdbcDiagnostic.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace duvelin {

// What passes between the program and its ODBC helper (the program that reads a data source through
// the other bitness' driver manager). The program writes one request to the helper's standard input;
// the helper answers with messages on its standard output, each a tag byte, a 32-bit little-endian
// length and that many bytes. Texts are bytes as the driver gave them, never converted.

// What the helper is to run: one statement over one data source, as RunOdbcStatement does.
struct OdbcHelperRequest {
    std::string dataSourceName;
    std::string statement;
    RegionalSettings regional;
    std::uint32_t loginTimeoutSeconds = 0;

    friend bool operator==(const OdbcHelperRequest&, const OdbcHelperRequest&) = default;
};

std::string EncodeRequest(const OdbcHelperRequest& request);
// The request from the whole of the helper's input; nothing when the bytes are not one whole request.
std::optional<OdbcHelperRequest> DecodeRequest(std::string_view bytes);

enum class OdbcHelperTag : char {
    FieldNames = 'N',    // the result's field names
    RecordBegun = 'B',   //
    Value = 'V',         // one value of the record begun, in field order
    RecordEnded = 'E',   //
    Warning = 'W',       // a warning of the driver manager or the driver
    ConnectFailed = 'C', // the data source could not be connected: message and diagnostic records
    Failed = 'X',        // any other failure: the error's kind and message
    Done = 'D',          // the statement has been read to its end
};

// One message: its tag and its bytes, which for the structured ones are a list of texts (a 32-bit count,
// then each text with its length): the field names; a warning's SQLSTATE, native code and text; a
// failed connect's message followed by each record's three texts; a failure's kind and message.
struct OdbcHelperFrame {
    OdbcHelperTag tag = OdbcHelperTag::Done;
    std::string_view payload;
};

// Appends messages to a buffer that the helper writes out.
class OdbcHelperWriter {
public:
    void FieldNames(const std::vector<std::string>& names);
    void RecordBegun();
    void Value(std::string_view text);
    void RecordEnded();
    void Warning(const OdbcDiagnostic& warning);
    void ConnectFailed(std::string_view message, const OdbcDiagnostics& records);
    void Failed(std::string_view kind, std::string_view message);
    void Done();

    std::string& Buffer() { return buffer_; }

private:
    void Frame(OdbcHelperTag tag, const std::vector<std::string_view>& texts);
    std::string buffer_;
};

// Takes the helper's output in pieces of any size and hands out each message once it is whole.
class OdbcHelperReader {
public:
    void Feed(std::string_view bytes);
    // The next whole message, or nothing until more bytes come; its payload stays valid until the next
    // Feed. Throws Error when the bytes are not a message (output that is not the helper's).
    std::optional<OdbcHelperFrame> Next();
    // Whether bytes of an unfinished message are left.
    bool Pending() const { return consumed_ < buffer_.size(); }

private:
    std::string buffer_;
    std::size_t consumed_ = 0;
};

// The texts of a structured payload; throws Error when the payload is not such a list.
std::vector<std::string> DecodeTexts(std::string_view payload);
// A warning's payload as the diagnostic it was made from.
OdbcDiagnostic DecodeWarning(std::string_view payload);
// A failed connect's payload: its message and its records.
std::pair<std::string, OdbcDiagnostics> DecodeConnectFailure(std::string_view payload);

} // namespace duvelin
