#include "readers/OdbcSetupHint.h"

#include <gtest/gtest.h>

namespace duvelin {
namespace {

TEST(OdbcSetupHint, NamesTheAdministratorOfTheProgramsBitness) {
    struct Case {
        const char* state;
        int bits;
        OdbcSystem system;
        const char* hint;
    };
    const Case cases[] = {
        {"IM002", 64, OdbcSystem::Windows,
         "Hinweis: Dieses Programm ist ein 64-Bit-Programm und sieht nur 64-Bit-ODBC-Datenquellen. "
         "Wahrscheinlich ist die Datenquelle als 32-Bit-Datenquelle eingerichtet (zu sehen im "
         "32-Bit-ODBC-Administrator %WINDIR%\\SysWOW64\\odbcad32.exe) oder fehlt ganz. Richten Sie sie im "
         "64-Bit-ODBC-Administrator %WINDIR%\\System32\\odbcad32.exe ein, mit einem 64-Bit-Treiber."
         " Gibt es für die Datenbank nur einen 32-Bit-Treiber, installieren Sie Duvelin mit der "
         "Setup-Option /BITS=32 als 32-Bit-Programm."},
        {"IM002", 32, OdbcSystem::Windows,
         "Hinweis: Dieses Programm ist ein 32-Bit-Programm und sieht nur 32-Bit-ODBC-Datenquellen. "
         "Wahrscheinlich ist die Datenquelle als 64-Bit-Datenquelle eingerichtet (zu sehen im "
         "64-Bit-ODBC-Administrator %WINDIR%\\System32\\odbcad32.exe) oder fehlt ganz. Richten Sie sie im "
         "32-Bit-ODBC-Administrator %WINDIR%\\SysWOW64\\odbcad32.exe ein, mit einem 32-Bit-Treiber."
         " Gibt es für die Datenbank nur einen 64-Bit-Treiber, installieren Sie Duvelin mit der "
         "Setup-Option /BITS=64 als 64-Bit-Programm."},
        {"IM014", 64, OdbcSystem::Windows,
         "Hinweis: Der Treiber der Datenquelle ist ein 32-Bit-Treiber, dieses Programm aber ein "
         "64-Bit-Programm. Richten Sie die Datenquelle im 64-Bit-ODBC-Administrator "
         "%WINDIR%\\System32\\odbcad32.exe mit einem 64-Bit-Treiber ein."
         " Gibt es für die Datenbank nur einen 32-Bit-Treiber, installieren Sie Duvelin mit der "
         "Setup-Option /BITS=32 als 32-Bit-Programm."},
        {"IM014", 32, OdbcSystem::Windows,
         "Hinweis: Der Treiber der Datenquelle ist ein 64-Bit-Treiber, dieses Programm aber ein "
         "32-Bit-Programm. Richten Sie die Datenquelle im 32-Bit-ODBC-Administrator "
         "%WINDIR%\\SysWOW64\\odbcad32.exe mit einem 32-Bit-Treiber ein."
         " Gibt es für die Datenbank nur einen 64-Bit-Treiber, installieren Sie Duvelin mit der "
         "Setup-Option /BITS=64 als 64-Bit-Programm."},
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
    for (const Case& c : cases)
        EXPECT_EQ(OdbcSetupHint(c.state, c.bits, c.system), c.hint) << c.state << " " << c.bits;
}

} // namespace
} // namespace duvelin
