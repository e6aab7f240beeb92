#include "readers/OdbcSetupHint.h"

namespace duvelin {
namespace {

// Windows keeps the two ODBC administrators at fixed places: the 64-bit one in System32 and, on 64-bit
// Windows, the 32-bit one in SysWOW64.
constexpr const char* Administrator64 = "%WINDIR%\\System32\\odbcad32.exe";
constexpr const char* Administrator32 = "%WINDIR%\\SysWOW64\\odbcad32.exe";

// The setup program carries both programs: the way out when the database has a driver of the other
// bitness only.
std::string OtherProgram(const std::string& bits) {
    return " Gibt es für die Datenbank nur einen " + bits + "-Bit-Treiber, installieren Sie Duvelin mit der "
           "Setup-Option /BITS=" + bits + " als " + bits + "-Bit-Programm.";
}

std::string WindowsHint(std::string_view sqlState, int programBits) {
    const bool wide = programBits == 64;
    const std::string own = wide ? "64" : "32";
    const std::string other = wide ? "32" : "64";
    const std::string ownAdministrator = wide ? Administrator64 : Administrator32;
    const std::string otherAdministrator = wide ? Administrator32 : Administrator64;
    if (sqlState == "IM002")
        return "Hinweis: Dieses Programm ist ein " + own + "-Bit-Programm und sieht nur " + own +
               "-Bit-ODBC-Datenquellen. Wahrscheinlich ist die Datenquelle als " + other +
               "-Bit-Datenquelle eingerichtet (zu sehen im " + other + "-Bit-ODBC-Administrator " +
               otherAdministrator + ") oder fehlt ganz. Richten Sie sie im " + own +
               "-Bit-ODBC-Administrator " + ownAdministrator + " ein, mit einem " + own + "-Bit-Treiber." +
               OtherProgram(other);
    if (sqlState == "IM014")
        return "Hinweis: Der Treiber der Datenquelle ist ein " + other +
               "-Bit-Treiber, dieses Programm aber ein " + own +
               "-Bit-Programm. Richten Sie die Datenquelle im " + own + "-Bit-ODBC-Administrator " +
               ownAdministrator + " mit einem " + own + "-Bit-Treiber ein." + OtherProgram(other);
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
    return system == OdbcSystem::Windows ? WindowsHint(sqlState, programBits)
                                         : UnixOdbcHint(sqlState, programBits);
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
