// The content of an upload: for any file bytes, however the measuring, the encoding, the file reads
// and the connection's reads are cut, the measured length equals the bytes produced, and the bytes
// are those of the rule written out plainly here: lines end at LF, CR or CR LF, every line is followed
// by LF CR, and every byte but ASCII letters and digits (a Ctrl-Z too) becomes %XY.

#include "FuzzSupport.h"
#include "export/ContentEncoder.h"
#include "upload/PortalRequest.h"
#include "upload/RequestBody.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string ExpectedContent(std::string_view file) {
    std::string plain;
    for (const std::string& line : PlainLines(file))
        plain += line + "\n\r";
    std::string encoded;
    for (unsigned char c : plain) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            encoded += char(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            encoded += escape;
        }
    }
    return encoded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace duvelin;
    FuzzedDataProvider input(data, size);
    const std::size_t measureStep = input.ConsumeIntegralInRange<std::size_t>(1, 64);
    const std::size_t encodeStep = input.ConsumeIntegralInRange<std::size_t>(1, 64);
    const std::size_t room = input.ConsumeIntegralInRange<std::size_t>(ContentEncoder::MaxStep, 80);
    // Block sizes from one byte up, past the default of 256 KiB now and then.
    const std::size_t blockSize = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::size_t>(1, 300)
                                                      : input.ConsumeIntegralInRange<std::size_t>(1, 300000);
    const std::size_t readSize = input.ConsumeIntegralInRange<std::size_t>(1, 5000);
    const std::string file = input.ConsumeRemainingBytesAsString();
    const std::string expected = ExpectedContent(file);

    // The encoder alone, measured and encoded in pieces of different sizes.
    ContentEncoder measurer;
    std::uint64_t measured = 0;
    for (std::size_t at = 0; at < file.size(); at += measureStep)
        measured += measurer.Measure(std::string_view(file).substr(at, measureStep));
    measured += measurer.MeasureFinish();

    ContentEncoder encoder;
    std::string produced;
    std::vector<char> out(room);
    for (std::size_t at = 0; at < file.size(); at += encodeStep) {
        std::string_view piece = std::string_view(file).substr(at, encodeStep);
        while (!piece.empty()) {
            const ContentEncoder::Step step = encoder.Encode(piece, out.data(), out.size());
            FUZZ_CHECK(step.consumed > 0); // never stuck with room to spare
            FUZZ_CHECK(step.written <= out.size());
            produced.append(out.data(), step.written);
            piece.remove_prefix(step.consumed);
        }
    }
    char last[ContentEncoder::MaxStep];
    produced.append(last, encoder.Finish(last));
    FUZZ_CHECK(measured == produced.size());
    FUZZ_CHECK(produced == expected);
    FUZZ_CHECK(EncodeContent(file) == expected);

    // The body of a real upload over a real file: its Content-Length and the bytes the reads give.
    const std::string& scratch = WriteScratchFile(file);
    UploadBody body("anna@example.com", "geheim", scratch, blockSize);
    FUZZ_CHECK(body.FileStatus().Ok());
    const std::string whole = UploadBodyPrefix("anna@example.com", "geheim", scratch) + expected;
    FUZZ_CHECK(body.Length() == whole.size());
    std::string sent;
    std::vector<char> buffer(readSize);
    for (;;) {
        const Result<std::size_t> count = body.Read(buffer.data(), buffer.size());
        FUZZ_CHECK(count.Ok());
        if (count.Value() == 0)
            break;
        FUZZ_CHECK(count.Value() <= buffer.size());
        sent.append(buffer.data(), count.Value());
        FUZZ_CHECK(sent.size() <= whole.size());
    }
    FUZZ_CHECK(sent == whole);
    FUZZ_CHECK(body.FileStatus().Ok());
    return 0;
}
