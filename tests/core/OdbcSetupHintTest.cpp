/*
 * Compares the German advice that OdbcSetupHint returns for an ODBC error with the full expected
 * text, over a table of SQLSTATE, program bitness and driver manager. The function is called
 * directly with these three values, so the test needs no data source, driver or server.
 */
#include "readers/OdbcSetupHint.h"

#include <gtest/gtest.h>

namespace duvelin {
namespace {

TEST(OdbcSetupHint, NamesWhereTheDataSourceIsSetUp) {
    struct Case {
        // The SQLSTATE of the failed connection: IM002 means the data source name was not found,
        // IM014 that driver and program differ in architecture.
        const char* state;
        // In the Windows rows for IM002, 64 and 32 must give the same text; the unixODBC row for
        // IM014 expects the number in it, as "64-Bit-Programm".
        int bits;
        OdbcSystem system;
        // Compared whole, so a changed space or path fails the row. Adjacent literals join without
        // a separator, which is why the pieces end in a space.
        const char* hint;
    };
    const Case cases[] = {
        // The program reads through both bitnesses' driver managers: the hint names both administrators,
        // whatever the program's own bitness.
        {"IM002", 64, OdbcSystem::Windows,
         "Hinweis: Die Datenquelle ist weder für 64-Bit- noch für 32-Bit-Programme eingerichtet. Richten Sie "
         "sie "
         "mit ihrem Treiber ein: für einen 64-Bit-Treiber im 64-Bit-ODBC-Administrator "
         "%WINDIR%\\System32\\odbcad32.exe, für einen 32-Bit-Treiber im 32-Bit-ODBC-Administrator "
         "%WINDIR%\\SysWOW64\\odbcad32.exe."},
        {"IM002", 32, OdbcSystem::Windows,
         "Hinweis: Die Datenquelle ist weder für 64-Bit- noch für 32-Bit-Programme eingerichtet. Richten Sie "
         "sie "
         "mit ihrem Treiber ein: für einen 64-Bit-Treiber im 64-Bit-ODBC-Administrator "
         "%WINDIR%\\System32\\odbcad32.exe, für einen 32-Bit-Treiber im 32-Bit-ODBC-Administrator "
         "%WINDIR%\\SysWOW64\\odbcad32.exe."},
        {"IM014", 64, OdbcSystem::Windows,
         "Hinweis: Die Datenquelle ist für die eine Bitbreite eingerichtet, ihr Treiber gehört zur anderen. "
         "Richten Sie sie im ODBC-Administrator der Bitbreite ihres Treibers ein: für einen 64-Bit-Treiber "
         "im "
         "64-Bit-ODBC-Administrator %WINDIR%\\System32\\odbcad32.exe, für einen 32-Bit-Treiber im "
         "32-Bit-ODBC-Administrator %WINDIR%\\SysWOW64\\odbcad32.exe."},
        {"IM002", 64, OdbcSystem::UnixOdbc,
         "Hinweis: Die Datenquelle ist in keiner ODBC-Datei eingerichtet, die unixODBC liest. Sie gehört als "
         "Abschnitt in odbc.ini (systemweit oder ~/.odbc.ini; \"odbcinst -j\" zeigt, welche Dateien gelesen "
         "werden), ihr Treiber in odbcinst.ini."},
        {"IM014", 64, OdbcSystem::UnixOdbc,
         "Hinweis: Der Treiber der Datenquelle passt nicht zu diesem 64-Bit-Programm. Tragen Sie in "
         "odbcinst.ini einen 64-Bit-Treiber ein."},
        // Every other state gets no hint: the driver's own text says what is wrong.
        {"IM003", 64, OdbcSystem::Windows, ""},
        {"08001", 32, OdbcSystem::Windows, ""},
        {"42S02", 64, OdbcSystem::UnixOdbc, ""},
        {"", 64, OdbcSystem::Windows, ""},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row.
    for (const Case& c : cases)
        EXPECT_EQ(OdbcSetupHint(c.state, c.bits, c.system), c.hint) << c.state << " " << c.bits;
}

} // namespace
} // namespace duvelin
