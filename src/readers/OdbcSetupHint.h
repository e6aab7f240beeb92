#pragma once

#include <string>
#include <string_view>

namespace duvelin {

// The ODBC driver manager a program meets: Windows' (data sources and drivers kept apart per bitness,
// each with its own ODBC administrator) or unixODBC's (odbc.ini and odbcinst.ini).
enum class OdbcSystem { Windows, UnixOdbc };

// What the data source's setup likely lacks when a connection fails with `sqlState` through every
// driver manager the program reads through, in German, on `system`: for IM002 (data source not found)
// and IM014 (driver and program of different bitness) which ODBC administrators, or which file, to set
// the data source up in; `programBits` (32 or 64) is the bitness unixODBC's driver must have. Empty for
// every other state.
std::string OdbcSetupHint(std::string_view sqlState, int programBits, OdbcSystem system);

// The hint for the running program: its own bitness and driver manager.
std::string OdbcSetupHintHere(std::string_view sqlState);

} // namespace duvelin
