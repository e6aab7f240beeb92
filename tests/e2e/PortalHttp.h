#pragma once

// The HTTP side of the test portals: a listening socket on an IPv4 address, requests read whole or in
// part, answers sent, and every request stored byte for byte before it is answered. Plain POSIX and
// the standard library only, so that the portals check the program without sharing its code.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace portal {

// The name each portal program puts before its failure messages; defined by the program.
extern const char* const ProgramName;

// Prints "<ProgramName>: <message>" on the error output and ends the program with status 2.
[[noreturn]] void Fail(const std::string& message);

// Hands each "--name value" pair of the command line from argv[first] on to `take`; fails on a last
// option without a value.
void ForEachOption(int argc, char** argv, int first,
                   const std::function<void(const std::string& option, const std::string& value)>& take);

// Writes `bytes` to `path` under a temporary name first, so that a reader never sees half a file.
void WriteFileAtomically(const std::string& path, const std::string& bytes);

// The value of the Content-Length header in `head` (request line and headers, each ended by CR LF),
// whatever the case of its name; none when the header is missing.
std::optional<std::size_t> ContentLength(std::string_view head);

// How much of a request's body is read.
enum class BodyRead {
    Whole,   // all Content-Length bytes; what arrives together with the last of them is kept too, so a
             // body longer than its Content-Length shows in the record
    Half,    // the first half of the Content-Length bytes, and nothing beyond them
    Discard, // all of them, but only the head is kept (bodies larger than the memory can hold)
};

// Reads one request: the head up to the empty line, then its body as `body` says. A peer that stops
// early leaves what it sent.
std::string ReadRequest(int fd, BodyRead body);

// Sends all of `bytes`, or as much as the peer takes before it goes away.
void SendAll(int fd, std::string_view bytes);

// A 200 response with `body`, a Content-Length header of `length` (not necessarily the body's) and
// "Connection: close".
std::string Response200(std::string_view contentType, std::string_view length, std::string_view body);

// A socket listening on `address`:`port` (IPv4); writes "<port>\n" to `readyFile` once it listens.
int Listen(const std::string& address, int port, const std::string& readyFile);

// The next client of `listener`, with a receive limit of 10 s, so that a client that stalls cannot
// keep the next one waiting for ever.
int AcceptClient(int listener);

// Stores `request` as `folder`/request-001.http for the first, -002 for the second, and so on.
void RecordRequest(const std::string& folder, std::size_t number, const std::string& request);

// Sends `bytes`, then closes the connection in order.
void AnswerAndClose(int fd, std::string_view bytes);

} // namespace portal
