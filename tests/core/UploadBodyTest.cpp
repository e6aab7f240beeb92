#include "ScratchFolder.h"
#include "export/ContentEncoder.h"
#include "upload/PortalRequest.h"
#include "upload/RequestBody.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace duvelin {
namespace {

struct ContentCase {
    const char* name;
    std::string file;
    std::string content;
};

void PrintTo(const ContentCase& c, std::ostream* out) {
    *out << c.name;
}

// How export-file bytes become the encoded content: line ends, encoding of each byte. A Ctrl-Z (0x1A)
// from a value is data like any byte: the lines after it are sent too.
const std::vector<ContentCase>& ContentCases() {
    static const std::vector<ContentCase> cases = {
        {"Empty", "", ""},
        {"Lf", "a\nb\n", "a%0A%0Db%0A%0D"},
        {"CrLf", "a\r\nb\r\n", "a%0A%0Db%0A%0D"},
        {"Cr", "a\rb\r", "a%0A%0Db%0A%0D"},
        {"NoFinalLineEnd", "a\nb", "a%0A%0Db%0A%0D"},
        {"CrLfNoFinalLineEnd", "a\r\nb", "a%0A%0Db%0A%0D"},
        {"OneEmptyLine", "\n", "%0A%0D"},
        {"CrLfIsOneLineEnd", "\r\n", "%0A%0D"},
        {"LfCrIsTwoLineEnds", "\n\r", "%0A%0D%0A%0D"},
        {"CrCrLf", "\r\r\n", "%0A%0D%0A%0D"},
        {"Mixed", "a\n\r\nb\rc\r\n\nd", "a%0A%0D%0A%0Db%0A%0Dc%0A%0D%0A%0Dd%0A%0D"},
        {"CtrlZInsideALine",
         "a\nb\x1A"
         "c\nd\n",
         "a%0A%0Db%1Ac%0A%0Dd%0A%0D"},
        {"CtrlZAtTheEnd", "a\n\x1A", "a%0A%0D%1A%0A%0D"},
        {"CtrlZFirst",
         "\x1A"
         "abc\n",
         "%1Aabc%0A%0D"},
        {"CtrlZBetweenCrAndLf", "a\r\x1A\n", "a%0A%0D%1A%0A%0D"},
        {"CtrlZInALetterRun", "Kunde\x1AMaierStrasse\r\nZwei\r\n", "Kunde%1AMaierStrasse%0A%0DZwei%0A%0D"},
        {"TabsAndUmlauts", "Name\tOrt\n\xC3\x84rger\tK\xC3\xB6ln\n",
         "Name%09Ort%0A%0D%C3%84rger%09K%C3%B6ln%0A%0D"},
        {"Punctuation", "a b-c.d_e~f+g&h=i%\n", "a%20b%2Dc%2Ed%5Fe%7Ef%2Bg%26h%3Di%25%0A%0D"},
        {"NulByte", std::string("a\0b", 3), "a%00b%0A%0D"},
    };
    return cases;
}

// Reads a body to its end in pieces of `readSize`; false when a read fails.
bool ReadAll(BodySource& body, std::size_t readSize, std::string& out) {
    std::vector<char> buffer(readSize);
    out.clear();
    for (;;) {
        const Result<std::size_t> count = body.Read(buffer.data(), buffer.size());
        if (!count.Ok())
            return false;
        if (count.Value() == 0)
            return true;
        out.append(buffer.data(), count.Value());
    }
}

// Runs of letters and digits are encoded eight bytes at a time: any byte at any place in and around
// such a run must come out as the plain byte-by-byte rules say, and measure the same.
TEST(EncodeContent, EveryByteInsideALetterRun) {
    auto plain = [](const std::string& file) {
        static const char Hex[] = "0123456789ABCDEF";
        std::string out;
        bool open = false;
        for (std::size_t i = 0; i < file.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(file[i]);
            if (c == '\n' || c == '\r') {
                out += "%0A%0D";
                open = false;
                if (c == '\r' && i + 1 < file.size() && file[i + 1] == '\n')
                    ++i;
            } else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
                out += static_cast<char>(c);
                open = true;
            } else {
                out += '%';
                out += Hex[c >> 4];
                out += Hex[c & 15];
                open = true;
            }
        }
        return open ? out + "%0A%0D" : out;
    };
    const std::string run = "Za09zA9a0Zmq5T7kWc"; // the edges of each range, 18 bytes
    for (unsigned value = 0; value < 256; ++value) {
        for (std::size_t at = 0; at < run.size(); ++at) {
            std::string file = run;
            file[at] = static_cast<char>(value);
            const std::string expected = plain(file);
            EXPECT_EQ(EncodeContent(file), expected) << "byte " << value << " at " << at;
            ContentEncoder measure;
            EXPECT_EQ(measure.Measure(file) + measure.MeasureFinish(), expected.size())
                << "byte " << value << " at " << at;
        }
    }
}

TEST(EncodeContent, LineRules) {
    for (const ContentCase& c : ContentCases())
        EXPECT_EQ(EncodeContent(c.file), c.content) << c.name;
}

class UploadBodyStreaming : public testing::TestWithParam<ContentCase> {};

// Every way of cutting the file into blocks and the body into reads gives the same bytes, and
// exactly as many as measured: block sizes put CRs, LFs and Ctrl-Zs at block ends, and read sizes
// below six split an encoded line end between two reads.
TEST_P(UploadBodyStreaming, AnyBlockAndReadSizeGivesTheMeasuredBytes) {
    const ContentCase& c = GetParam();
    ScratchFolder folder;
    const std::string path = folder.Write("Export-0.txt", c.file);
    const std::string expected = UploadBodyPrefix("max@example.com", "geheim", path) + c.content;

    for (std::size_t blockSize : {1, 2, 3, 5, 4096}) {
        for (std::size_t readSize : {1, 2, 5, 6, 7, 16384}) {
            UploadBody body("max@example.com", "geheim", path, blockSize);
            ASSERT_TRUE(body.FileStatus().Ok());
            EXPECT_EQ(body.Length(), expected.size()) << "block " << blockSize;
            std::string sent;
            ASSERT_TRUE(ReadAll(body, readSize, sent)) << "block " << blockSize << " read " << readSize;
            EXPECT_EQ(sent, expected) << "block " << blockSize << " read " << readSize;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ContentCases, UploadBodyStreaming, testing::ValuesIn(ContentCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UploadBody, LargeFileStreamsTheWholeFileEncoding) {
    std::mt19937 random(7);
    const char pieces[][8] = {"Kunde", "\t", "12,50", " ", "\r\n", "\n", "\r", "M\xC3\xBCller", "-", "x"};
    std::string file;
    while (file.size() < 3'000'000)
        file += pieces[random() % std::size(pieces)];
    ScratchFolder folder;
    const std::string path = folder.Write("Export-1.txt", file);

    UploadBody body("a@b.de", "pw", path);
    std::string sent;
    ASSERT_TRUE(ReadAll(body, 65536, sent));
    const std::string expected = UploadBodyPrefix("a@b.de", "pw", path) + EncodeContent(file);
    EXPECT_EQ(body.Length(), expected.size());
    EXPECT_TRUE(sent == expected); // no dump of megabytes on failure
}

TEST(UploadBody, MissingFileIsAnErrorAndSendsNothing) {
    ScratchFolder folder;
    const std::string path = folder / "fehlt.txt";
    UploadBody body("a@b.de", "pw", path);
    EXPECT_EQ(body.FileStatus().Code(), ENOENT);
    EXPECT_EQ(body.FileStatus().Text(), "ERROR! (" + path + ") IORESULT:" + std::to_string(ENOENT));
    char buffer[64];
    EXPECT_FALSE(body.Read(buffer, sizeof buffer).Ok());
}

TEST(UploadBody, UnreadableFileIsAnError) {
    ScratchFolder folder;
    const std::string path = folder / "Ordner";
    std::filesystem::create_directory(path);
    UploadBody body("a@b.de", "pw", path);
#ifdef _WIN32
    EXPECT_EQ(body.FileStatus().Code(), EACCES); // Windows refuses to open a folder as a file
#else
    EXPECT_EQ(body.FileStatus().Code(), EISDIR); // opens, but reading fails
#endif
    char buffer[64];
    EXPECT_FALSE(body.Read(buffer, sizeof buffer).Ok());
}

// A file that changes between measuring and sending would not match its Content-Length.
TEST(UploadBody, FileChangedAfterMeasuringFailsTheBody) {
    struct Case {
        const char* name;
        std::string before, after;
        bool fails;
    };
    const Case cases[] = {
        {"Shorter", "abc\ndef\n", "abc\n", true},
        {"Longer", "abc\n", "abc\ndef\n", true},
        {"LongerWithoutLineEnd", "abc\n", "abc\nd", true},
        {"BytesAfterACtrlZ", "abc\n\x1A",
         "abc\n\x1A"
         "def\n",
         true},
        {"LfCompletingAFinalCr", "abc\r", "abc\r\n", false},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        const std::string path = folder.Write("Export-0.txt", c.before);
        UploadBody body("a@b.de", "pw", path, 2);
        ASSERT_TRUE(body.FileStatus().Ok());
        folder.Write("Export-0.txt", c.after);

        std::string sent;
        EXPECT_EQ(ReadAll(body, 3, sent), !c.fails) << c.name;
        EXPECT_EQ(body.FileStatus().Code(), c.fails ? FileChangedIoError : 0) << c.name;
        if (!c.fails) {
            EXPECT_EQ(sent.size(), body.Length()) << c.name;
        }
    }
}

TEST(StringBody, GivesItsTextInPieces) {
    StringBody body("AUTH_USER=&AUTH_PW=&filename=+&content=TEST");
    std::string sent;
    ASSERT_TRUE(ReadAll(body, 4, sent));
    EXPECT_EQ(sent, "AUTH_USER=&AUTH_PW=&filename=+&content=TEST");
    EXPECT_EQ(body.Length(), sent.size());
}

} // namespace
} // namespace duvelin
