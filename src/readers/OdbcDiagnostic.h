#pragma once

#include "common/Error.h"

#include <string>
#include <vector>

namespace duvelin {

// The kind names that failures of the ODBC data layer carry (Error::Kind()): calls that the driver
// manager or the driver failed, and the query layer's own checks (a field that is not found).
inline constexpr const char* OdbcErrorKind = "EODBCException";
inline constexpr const char* DatabaseErrorKind = "EDatabaseError";

// One diagnostic record of an ODBC call, as SQLGetDiagRec gives it.
struct OdbcDiagnostic {
    std::string sqlState;
    int nativeError = 0;
    std::string text;

    friend bool operator==(const OdbcDiagnostic&, const OdbcDiagnostic&) = default;
};

using OdbcDiagnostics = std::vector<OdbcDiagnostic>;

// "Fehler beim <action>." followed by one line per record: SQLSTATE, native code and the driver's
// text, converted from the system's 8-bit code page, so that the message is UTF-8 for display.
std::string DescribeOdbcFailure(const std::string& action, const OdbcDiagnostics& records);

// A connection to the data source that failed (kind OdbcErrorKind), with the records that say why, so
// that the caller can tell a data source this driver manager does not see from one that refused.
class OdbcConnectError : public Error {
public:
    OdbcConnectError(const std::string& message, OdbcDiagnostics records)
        : Error(OdbcErrorKind, message), records_(std::move(records)) {}
    const OdbcDiagnostics& Records() const { return records_; }

private:
    OdbcDiagnostics records_;
};

} // namespace duvelin
