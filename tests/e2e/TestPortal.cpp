// A stand-in for the portal script on the user's web site, for the end-to-end test and the sample
// setup, and the byte tools their shell scripts need to check what it received.
//
//   duvelin-test-portal serve --record DIR --ready FILE [--reply TEXT] [--address A] [--port N]
//                             [--stall yes] [--hold FIFO]
//       Answers every HTTP request on A:N (127.0.0.1:80) with a 200 response whose body is TEXT ("OK!").
//       Each request is stored byte for byte as DIR/request-001.http, -002, ... before it is answered,
//       so a client that has its answer finds the request on disk. FILE is written once the socket
//       listens. Runs until it is killed. With --discard yes, requests are read to their end but not
//       kept (for benchmarks, whose bodies may be larger than the memory can hold). With --hold, the
//       answer to the first request waits until the named FIFO has been opened for writing and closed
//       again, so that a test can look at the client while it waits.
//   duvelin-test-portal encode        stdin percent-encoded: letters and digits kept, others %XX
//   duvelin-test-portal decode        stdin percent-decoded; fails on anything encode cannot produce
//   duvelin-test-portal field NAME F  the raw value of form field NAME in the body of request file F
//   duvelin-test-portal content F     the lines of file F (ended by LF, CR or CR LF; a Ctrl-Z is data
//                                     like any byte), each followed by LF CR, as the portal gets an upload
//
// Plain POSIX and the standard library only, so that it checks the program without sharing its code.

#include "PortalHttp.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace portal {
const char* const ProgramName = "duvelin-test-portal";
}

namespace {

using namespace portal;

std::string ReadAll(std::istream& in) {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail("cannot read " + path);
    return ReadAll(in);
}

bool IsAlnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string Encode(std::string_view in) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : in) {
        if (IsAlnum(c)) {
            out += char(c);
        } else {
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 15];
        }
    }
    return out;
}

int UpperHexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Strict: only what Encode produces is accepted, so a "+" for a space, a lower-case or short escape,
// or a punctuation byte left plain is reported instead of being decoded quietly.
std::string Decode(std::string_view in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (IsAlnum(c)) {
            out += char(c);
            continue;
        }
        if (c != '%' || i + 2 >= in.size() || UpperHexDigit(in[i + 1]) < 0 || UpperHexDigit(in[i + 2]) < 0)
            Fail("not percent-encoded as expected at offset " + std::to_string(i) + ": \"" +
                 std::string(in.substr(i, 3)) + "\"");
        const int value = UpperHexDigit(in[i + 1]) * 16 + UpperHexDigit(in[i + 2]);
        if (IsAlnum(static_cast<unsigned char>(value)))
            Fail("a letter or digit is escaped at offset " + std::to_string(i));
        out += char(value);
        i += 2;
    }
    return out;
}

std::string Field(const std::string& request, std::string_view name) {
    const std::size_t headEnd = request.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        Fail("the request has no end of headers");
    const std::string_view body = std::string_view(request).substr(headEnd + 4);
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos)
            end = body.size();
        const std::string_view pair = body.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name)
            return std::string(pair.substr(eq + 1));
        start = end + 1;
    }
    Fail("the body has no field " + std::string(name));
}

std::string Content(const std::string& file) {
    std::string out;
    std::string line;
    bool open = false; // a line has begun that no line end closed yet
    for (std::size_t i = 0; i < file.size(); ++i) {
        const char c = file[i];
        if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < file.size() && file[i + 1] == '\n')
                ++i;
            out += line + "\n\r";
            line.clear();
            open = false;
        } else {
            line += c;
            open = true;
        }
    }
    if (open)
        out += line + "\n\r";
    return out;
}

int Serve(int argc, char** argv) {
    std::string record, ready, reply = "OK!", address = "127.0.0.1";
    bool stall = false; // take each request and then never answer, holding the connection open
    bool discard = false;
    std::string hold; // a FIFO whose closing releases the first answer
    int port = 80;
    ForEachOption(argc, argv, 2, [&](const std::string& option, const std::string& value) {
        if (option == "--record")
            record = value;
        else if (option == "--ready")
            ready = value;
        else if (option == "--reply")
            reply = value;
        else if (option == "--address")
            address = value;
        else if (option == "--stall")
            stall = value == "yes";
        else if (option == "--discard")
            discard = value == "yes";
        else if (option == "--hold")
            hold = value;
        else if (option == "--port")
            port = std::atoi(value.c_str());
        else
            Fail("unknown option " + option);
    });
    if (record.empty() || ready.empty())
        Fail("serve needs --record and --ready");

    const int listener = Listen(address, port, ready);
    const std::string response = Response200("text/html; charset=utf-8", std::to_string(reply.size()), reply);
    std::vector<int> stalled;
    for (std::size_t count = 1;; ++count) {
        const int client = AcceptClient(listener);
        const std::string request = ReadRequest(client, discard ? BodyRead::Discard : BodyRead::Whole);
        if (!discard)
            RecordRequest(record, count, request);
        if (count == 1 && !hold.empty()) {
            std::ifstream gate(hold); // blocks until a writer opens the FIFO
            std::string ignored((std::istreambuf_iterator<char>(gate)), std::istreambuf_iterator<char>());
        }
        if (stall) {
            stalled.push_back(client); // open, silent, until the portal is stopped
            continue;
        }
        AnswerAndClose(client, response);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "serve")
        return Serve(argc, argv);
    if (command == "encode" && argc == 2) {
        std::cout << Encode(ReadAll(std::cin));
        return 0;
    }
    if (command == "decode" && argc == 2) {
        std::cout << Decode(ReadAll(std::cin));
        return 0;
    }
    if (command == "field" && argc == 4) {
        std::cout << Field(ReadFile(argv[3]), argv[2]);
        return 0;
    }
    if (command == "content" && argc == 3) {
        std::cout << Content(ReadFile(argv[2]));
        return 0;
    }
    std::cerr << "usage: duvelin-test-portal serve --record DIR --ready FILE [--reply TEXT] [--address A] "
                 "[--port N] [--stall yes] [--discard yes] [--hold FIFO]\n"
                 "       duvelin-test-portal encode | decode | field NAME FILE | content FILE\n";
    return 2;
}
