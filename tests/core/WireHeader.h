#pragma once

// The request line and headers that libcurl sends in front of an upload's body, written out for the
// tests that check what goes over the wire (the client itself leaves them to libcurl).

#include "upload/PortalRequest.h"

#include <cstdint>
#include <string>

namespace duvelin {

// "POST <path> HTTP/1.1", "Host", "Content-Length", "Content-Type", each ending in CR LF, then the
// empty line, in front of a body of `bodyLength` bytes.
inline std::string WireHeader(const PortalTarget& target, std::uint64_t bodyLength) {
    const RequestUrl url = RequestUrlFor(target.hostName, target.port, target.path);
    return "POST " + url.path + " HTTP/1.1\r\n" + "Host: " + url.Authority() + "\r\n" +
           "Content-Length: " + std::to_string(bodyLength) + "\r\n" +
           "Content-Type: application/x-www-form-urlencoded\r\n\r\n";
}

} // namespace duvelin
