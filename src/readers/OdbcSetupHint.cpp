#include "readers/OdbcSetupHint.h"

namespace duvelin {
namespace {

// Windows keeps the two ODBC administrators at fixed places: the 64-bit one in System32 and, on 64-bit
// Windows, the 32-bit one in SysWOW64.
constexpr const char* Administrator64 = "%WINDIR%\\System32\\odbcad32.exe";
constexpr const char* Administrator32 = "%WINDIR%\\SysWOW64\\odbcad32.exe";

// The program reads through both driver managers (the 32-bit one through its helper), so the hint
// comes only when neither sees the data source with a driver it can load, and names both places.
const std::string BothAdministrators =
    std::string("für einen 64-Bit-Treiber im 64-Bit-ODBC-Administrator ") + Administrator64 +
    ", für einen 32-Bit-Treiber im 32-Bit-ODBC-Administrator " + Administrator32 + ".";

std::string WindowsHint(std::string_view sqlState) {
    if (sqlState == "IM002")
        return "Hinweis: Die Datenquelle ist weder für 64-Bit- noch für 32-Bit-Programme eingerichtet. "
               "Richten "
               "Sie sie mit ihrem Treiber ein: " +
               BothAdministrators;
    if (sqlState == "IM014")
        return "Hinweis: Die Datenquelle ist für die eine Bitbreite eingerichtet, ihr Treiber gehört zur "
               "anderen. "
               "Richten Sie sie im ODBC-Administrator der Bitbreite ihres Treibers ein: " +
               BothAdministrators;
    return {};
}

std::string UnixOdbcHint(std::string_view sqlState, int programBits) {
    if (sqlState == "IM002")
        return "Hinweis: Die Datenquelle ist in keiner ODBC-Datei eingerichtet, die unixODBC liest. Sie "
               "gehört als Abschnitt in odbc.ini (systemweit oder ~/.odbc.ini; \"odbcinst -j\" zeigt, welche "
               "Dateien gelesen werden), ihr Treiber in odbcinst.ini.";
    if (sqlState == "IM014")
        return "Hinweis: Der Treiber der Datenquelle passt nicht zu diesem " + std::to_string(programBits) +
               "-Bit-Programm. Tragen Sie in odbcinst.ini einen " + std::to_string(programBits) +
               "-Bit-Treiber ein.";
    return {};
}

} // namespace

std::string OdbcSetupHint(std::string_view sqlState, int programBits, OdbcSystem system) {
    return system == OdbcSystem::Windows ? WindowsHint(sqlState) : UnixOdbcHint(sqlState, programBits);
}

std::string OdbcSetupHintHere(std::string_view sqlState) {
#ifdef _WIN32
    constexpr OdbcSystem system = OdbcSystem::Windows;
#else
    constexpr OdbcSystem system = OdbcSystem::UnixOdbc;
#endif
    return OdbcSetupHint(sqlState, int(sizeof(void*) * 8), system);
}

} // namespace duvelin
