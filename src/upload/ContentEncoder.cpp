#include "upload/ContentEncoder.h"

#include "common/UrlEncode.h"

#include <array>
#include <cstring>

namespace duvelin {

namespace {

enum ByteClass : unsigned char { Kept, Escaped, LineFeed, CarriageReturn, EndOfFile };

constexpr std::array<ByteClass, 256> MakeClasses() {
    std::array<ByteClass, 256> classes{};
    for (unsigned value = 0; value < 256; ++value)
        classes[value] = UrlKeeps(static_cast<unsigned char>(value)) ? Kept : Escaped;
    classes['\n'] = LineFeed;
    classes['\r'] = CarriageReturn;
    classes[0x1A] = EndOfFile;
    return classes;
}

constexpr std::array<ByteClass, 256> Classes = MakeClasses();

constexpr char EncodedLineEnd[] = "%0A%0D";

// Writes the encoded bytes into a buffer that must keep MaxStep bytes of room per step.
struct BufferSink {
    char* out;
    char* end;

    bool HasRoom() const { return end - out >= static_cast<std::ptrdiff_t>(ContentEncoder::MaxStep); }
    void Keep(unsigned char byte) { *out++ = static_cast<char>(byte); }
    void Escape(unsigned char byte) {
        UrlEscapeTo(byte, out);
        out += 3;
    }
    void LineEnd() {
        std::memcpy(out, EncodedLineEnd, 6);
        out += 6;
    }
};

// Counts the encoded bytes without writing them.
struct CountSink {
    std::uint64_t count = 0;

    static bool HasRoom() { return true; }
    void Keep(unsigned char) { count += 1; }
    void Escape(unsigned char) { count += 3; }
    void LineEnd() { count += 6; }
};

} // namespace

template <class Sink> std::size_t ContentEncoder::Run(std::string_view input, Sink& sink) {
    // Locals keep the state in registers in this hot loop.
    bool lineOpen = lineOpen_;
    bool afterCr = afterCr_;
    const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
    std::size_t i = 0;
    for (; i < input.size() && !stopped_ && sink.HasRoom(); ++i) {
        unsigned char byte = bytes[i];
        switch (Classes[byte]) {
        case Kept:
            sink.Keep(byte);
            lineOpen = true;
            afterCr = false;
            break;
        case Escaped:
            sink.Escape(byte);
            lineOpen = true;
            afterCr = false;
            break;
        case LineFeed:
            if (!afterCr)
                sink.LineEnd();
            lineOpen = false;
            afterCr = false;
            break;
        case CarriageReturn:
            sink.LineEnd();
            lineOpen = false;
            afterCr = true;
            break;
        case EndOfFile:
            stopped_ = true;
            break;
        }
    }
    lineOpen_ = lineOpen;
    afterCr_ = afterCr;
    return i;
}

ContentEncoder::Step ContentEncoder::Encode(std::string_view input, char* out, std::size_t room) {
    BufferSink sink{out, out + room};
    std::size_t consumed = Run(input, sink);
    return {consumed, static_cast<std::size_t>(sink.out - out)};
}

std::uint64_t ContentEncoder::Measure(std::string_view input) {
    CountSink sink;
    Run(input, sink);
    return sink.count;
}

std::size_t ContentEncoder::Finish(char* out) {
    stopped_ = true;
    if (!lineOpen_)
        return 0;
    lineOpen_ = false;
    std::memcpy(out, EncodedLineEnd, 6);
    return 6;
}

std::uint64_t ContentEncoder::MeasureFinish() {
    char ignored[MaxStep];
    return Finish(ignored);
}

std::string EncodeContent(std::string_view fileBytes) {
    ContentEncoder encoder;
    std::string result((fileBytes.size() + 1) * ContentEncoder::MaxStep, '\0');
    std::size_t size = 0;
    while (!fileBytes.empty() && !encoder.Stopped()) {
        auto step = encoder.Encode(fileBytes, result.data() + size, result.size() - size);
        fileBytes.remove_prefix(step.consumed);
        size += step.written;
    }
    size += encoder.Finish(result.data() + size);
    result.resize(size);
    return result;
}

} // namespace duvelin
