#include "readers/OdbcStatementRunner.h"

namespace duvelin {

// unixODBC's single driver manager sees every data source this program can load a driver for.
std::string DefaultOdbcHelper() {
    return {};
}

} // namespace duvelin
