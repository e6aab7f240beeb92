// The verdict on the portal's answer and the request it answers. The body arrives in blocks; each
// block replaces the reply text with its first three bytes, and the exchange is accepted exactly when
// the text left at the end is "OK!". The request built for any login name and password either is
// refused (no usable host) or has exactly the four header lines, a Host line that carries nothing but
// the host name, a Content-Length equal to the body's bytes, and a body of exactly four parameters.

#include "FuzzSupport.h"
#include "WireHeader.h"
#include "upload/PortalRequest.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

void CheckReply(FuzzedDataProvider& input) {
    using namespace duvelin;
    std::string replyText;
    std::string lastBlock;
    bool anyBlock = false;
    const int blocks = input.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < blocks; ++i) {
        lastBlock = input.ConsumeRandomLengthString(12);
        anyBlock = true;
        replyText = ReplyTextOf(lastBlock);
        FUZZ_CHECK(replyText.size() == std::min<std::size_t>(3, lastBlock.size()));
        FUZZ_CHECK(lastBlock.compare(0, replyText.size(), replyText) == 0);
    }
    const bool expected = anyBlock && lastBlock.size() >= 3 && lastBlock[0] == 'O' && lastBlock[1] == 'K' &&
                          lastBlock[2] == '!';
    FUZZ_CHECK(ReplyAccepted(replyText) == expected);
}

void CheckRequest(FuzzedDataProvider& input) {
    using namespace duvelin;
    const std::string login = input.ConsumeRandomLengthString(40);
    const std::string password = input.ConsumeRandomLengthString(40);
    const std::string path = input.ConsumeRandomLengthString(40);
    const std::optional<PortalTarget> target = DerivePortalTarget(login);
    const std::size_t at = login.find('@');
    if (at == std::string::npos) {
        FUZZ_CHECK(!target);
        return;
    }
    if (!target)
        return; // a domain part that is no plain host name is refused like a missing "@"
    FUZZ_CHECK(target->domainPart == login.substr(at + 1));
    FUZZ_CHECK(target->hostName == "www." + target->domainPart);
    FUZZ_CHECK(target->port == 80);

    const bool logon = input.ConsumeBool();
    const std::string body =
        logon ? TestLogonBody(login, password) : UploadBodyPrefix(login, password, path) + "abc%0A%0D";
    const std::string header = WireHeader(*target, body.size());
    const std::string expectedHeader = "POST /tivra/duvelin/index.php HTTP/1.1\r\nHost: " + target->hostName +
                                       "\r\nContent-Length: " + std::to_string(body.size()) +
                                       "\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n";
    FUZZ_CHECK(header == expectedHeader);
    // Nothing from the login name can end a header line early or add one.
    FUZZ_CHECK(target->hostName.find_first_of(std::string_view("\r\n\0 :/?#@", 9)) == std::string::npos);
    FUZZ_CHECK(std::count(body.begin(), body.end(), '&') == 3);
    FUZZ_CHECK(std::count(body.begin(), body.end(), '=') == 4);
    FUZZ_CHECK(body.find_first_of(std::string_view("\r\n\0 ", 4)) == std::string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    CheckReply(input);
    CheckRequest(input);
    return 0;
}
