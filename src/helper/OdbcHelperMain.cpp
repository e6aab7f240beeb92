// duvelin-odbc32: the program's helper for data sources that its own driver manager does not see. On
// 64-bit Windows it is built as a 32-bit program and reaches the data sources and drivers set up for
// 32-bit programs. It reads one request on its standard input, runs that one statement and writes what
// it reads on its standard output (readers/OdbcHelperProtocol.h); it shows no window and keeps no state.

#include "readers/OdbcHelper.h"

#include <cstdio>
#include <string>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main() {
#ifdef _WIN32
    // Bytes pass unchanged: no line ends are translated and no byte 0x1A ends the input.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::string request;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
        request.append(buffer, got);
    return duvelin::ServeOdbcRequest(request, [](std::string_view bytes) {
        return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
    });
}
