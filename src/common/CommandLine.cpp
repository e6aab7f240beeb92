#include "common/CommandLine.h"

namespace duvelin {
namespace {

struct Match {
    bool found = false;
    std::string value;
};

Match FindName(const std::vector<std::string>& arguments, std::string_view name) {
    for (std::size_t i = arguments.size(); i-- > 0;) {
        std::string_view argument = arguments[i];
        if (argument.empty() || argument[0] != '-')
            continue;
        const bool longForm = argument.size() > 1 && argument[1] == '-';
        std::string_view rest = argument.substr(longForm ? 2 : 1);
        if (longForm) {
            const auto equals = rest.find('=');
            if (rest.substr(0, equals) != name)
                continue;
            return {true,
                    equals == std::string_view::npos ? std::string() : std::string(rest.substr(equals + 1))};
        }
        if (rest != name)
            continue;
        return {true, i + 1 < arguments.size() ? arguments[i + 1] : std::string()};
    }
    return {};
}

} // namespace

std::optional<std::string> FindOptionValue(const std::vector<std::string>& arguments,
                                           std::string_view letterName, std::string_view wordName) {
    for (std::string_view name : {letterName, wordName}) {
        Match match = FindName(arguments, name);
        if (match.found)
            return std::move(match.value);
    }
    return std::nullopt;
}

} // namespace duvelin
