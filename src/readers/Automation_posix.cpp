#include "common/Error.h"
#include "readers/Automation.h"

namespace duvelin {

// There is no COM here: no program's automation server can be reached, so every creation fails with a
// message that names the program ("Outlook" for "Outlook.Application").
AutoObject CreateOleObject(const std::string& progId) {
    const std::string program = progId.substr(0, progId.find('.'));
    const std::string subject =
        program.empty() || program == progId ? "Automatisierung" : program + "-Automatisierung";
    throw Error("EOleSysError", subject + " ist auf diesem System nicht verfügbar (" + progId + ").");
}

} // namespace duvelin
