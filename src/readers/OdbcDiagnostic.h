#pragma once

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

} // namespace duvelin
