#include "export/ContentEncoder.h"

#include "common/UrlEncode.h"

#include <array>
#include <bit>
#include <cstring>

namespace duvelin {

namespace {

enum ByteClass : unsigned char { Kept, Escaped, LineFeed, CarriageReturn };

constexpr std::array<ByteClass, 256> MakeClasses() {
    std::array<ByteClass, 256> classes{};
    for (unsigned value = 0; value < 256; ++value)
        classes[value] = UrlKeeps(static_cast<unsigned char>(value)) ? Kept : Escaped;
    classes['\n'] = LineFeed;
    classes['\r'] = CarriageReturn;
    return classes;
}

constexpr std::array<ByteClass, 256> Classes = MakeClasses();

constexpr char EncodedLineEnd[] = "%0A%0D";

constexpr std::uint64_t Ones = 0x0101010101010101, High = Ones * 0x80;

// The high bit of each byte of `word` that is an ASCII letter or digit, a byte UrlEncode keeps. Each
// byte is tested for the two ranges at once without carries between bytes: for a byte x below 0x80,
// x + (0x80 - lo) has its high bit set exactly when x >= lo, and x + (0x7F - hi) exactly when x > hi.
// Letters are folded to lower case by setting bit 0x20, which moves no other byte into 'a'..'z'. Bytes
// from 0x80 up are never kept.
std::uint64_t KeptBytes(std::uint64_t word) {
    const std::uint64_t low = word & ~High;
    auto inRange = [](std::uint64_t x, unsigned lo, unsigned hi) {
        return (x + Ones * (0x80 - lo)) & ~(x + Ones * (0x7F - hi));
    };
    const std::uint64_t kept = inRange(low, '0', '9') | inRange(low | Ones * 0x20, 'a', 'z');
    return kept & ~word & High;
}

// How many bytes of `highBits` (only the high bit of each byte set or not) have it set. A multiply
// instead of std::popcount, which without a POPCNT instruction in the target is a library call.
std::uint64_t CountHighBits(std::uint64_t highBits) {
    return ((highBits >> 7) * Ones) >> 56;
}

bool AllKept(std::uint64_t word) {
    return KeptBytes(word) == High;
}

// The high bit of each byte of `word` that is an LF or a CR, the bytes with rules of their own. Exact for
// every byte (no borrow runs from one byte into the next), so the first one in memory can be told whatever
// the byte order.
std::uint64_t LineBytes(std::uint64_t word) {
    auto zeroBytes = [](std::uint64_t x) {
        return ~(((x & ~High) + ~High) | x | ~High);
    };
    return zeroBytes(word ^ (Ones * '\n')) | zeroBytes(word ^ (Ones * '\r'));
}

// How many bytes of `word`, counted in memory order, come before its first LF or CR: 8 when it holds
// none.
std::size_t PlainBytes(std::uint64_t word) {
    const std::uint64_t line = LineBytes(word);
    if (line == 0)
        return 8;
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::size_t>(std::countr_zero(line)) / 8;
    else
        return static_cast<std::size_t>(std::countl_zero(line)) / 8;
}

// The high bits of the first `count` bytes of a word in memory order, `count` below 8.
std::uint64_t FirstBytes(std::size_t count) {
    if constexpr (std::endian::native == std::endian::little)
        return High & ((std::uint64_t{1} << (8 * count)) - 1);
    else
        return count == 0 ? 0 : High & ~((std::uint64_t{1} << (8 * (8 - count))) - 1);
}

// Each byte as it is sent when it is not a line end: itself, or "%XY"; padded to four
// bytes, so that it can be stored as one word whatever its length.
struct Encoding {
    char text[4];
    std::uint32_t length;
};

constexpr std::array<Encoding, 256> MakeEncodings() {
    std::array<Encoding, 256> encodings{};
    for (unsigned value = 0; value < 256; ++value) {
        Encoding& encoding = encodings[value];
        if (UrlKeeps(static_cast<unsigned char>(value))) {
            encoding.text[0] = static_cast<char>(value);
            encoding.length = 1;
        } else {
            UrlEscapeTo(static_cast<unsigned char>(value), encoding.text);
            encoding.length = 3;
        }
    }
    return encodings;
}

constexpr std::array<Encoding, 256> Encodings = MakeEncodings();

// Output room for one word of eight bytes, each escaped and stored as four, and the line end after it.
constexpr std::ptrdiff_t WordRoom = 8 * 3 + 1 + ContentEncoder::MaxStep;

// Writes the encoded bytes into a buffer that must keep MaxStep bytes of room per step.
struct BufferSink {
    char* out;
    char* end;

    bool HasRoom() const { return end - out >= static_cast<std::ptrdiff_t>(ContentEncoder::MaxStep); }
    bool HasRoomFor8() const { return end - out >= static_cast<std::ptrdiff_t>(8 + ContentEncoder::MaxStep); }
    void Keep(unsigned char byte) { *out++ = static_cast<char>(byte); }
    void Keep8(const unsigned char* bytes) {
        std::memcpy(out, bytes, 8);
        out += 8;
    }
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
    static bool HasRoomFor8() { return true; }
    void Keep(unsigned char) { count += 1; }
    void Keep8(const unsigned char*) { count += 8; }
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
    for (; i < input.size() && sink.HasRoom(); ++i) {
        unsigned char byte = bytes[i];
        switch (Classes[byte]) {
        case Kept:
            sink.Keep(byte);
            lineOpen = true;
            afterCr = false;
            // Text runs of letters and digits go eight bytes at a time.
            for (std::uint64_t word; i + 9 <= input.size() && sink.HasRoomFor8(); i += 8) {
                std::memcpy(&word, bytes + i + 1, 8);
                if (!AllKept(word))
                    break;
                sink.Keep8(bytes + i + 1);
            }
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
        }
    }
    lineOpen_ = lineOpen;
    afterCr_ = afterCr;
    return i;
}

ContentEncoder::Step ContentEncoder::Encode(std::string_view input, char* out, std::size_t room) {
    // Eight bytes at a time: the bytes before the word's first LF or CR from the table (a word
    // of letters and digits copied whole), then that byte by its rule. The last few bytes, and those
    // that meet the end of the room, go one by one.
    const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
    const std::size_t size = input.size();
    char* next = out;
    char* const end = out + room;
    std::size_t i = 0;
    while (i + 8 <= size && end - next >= WordRoom) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        const std::size_t plain = PlainBytes(word);
        if (plain == 8 && AllKept(word)) {
            std::memcpy(next, bytes + i, 8);
            next += 8;
        } else {
            for (std::size_t k = 0; k < plain; ++k) {
                const Encoding& encoding = Encodings[bytes[i + k]];
                std::memcpy(next, encoding.text, 4);
                next += encoding.length;
            }
        }
        if (plain > 0) {
            lineOpen_ = true;
            afterCr_ = false;
        }
        i += plain;
        if (plain < 8) {
            BufferSink sink{next, end};
            i += Run(input.substr(i, 1), sink);
            next = sink.out;
        }
    }
    BufferSink sink{next, end};
    i += Run(input.substr(i), sink);
    return {i, static_cast<std::size_t>(sink.out - out)};
}

std::uint64_t ContentEncoder::Measure(std::string_view input) {
    // Eight bytes at a time, as Encode goes: each kept byte before the first LF or CR counts 1,
    // every other 3; that byte then by its rule, and the last few bytes one by one.
    std::uint64_t count = 0;
    const char* bytes = input.data();
    const std::size_t size = input.size();
    std::size_t i = 0;
    while (i + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        const std::size_t plain = PlainBytes(word);
        const std::uint64_t counted = plain == 8 ? High : FirstBytes(plain);
        count += plain + 2 * CountHighBits(~KeptBytes(word) & counted);
        if (plain > 0) {
            lineOpen_ = true;
            afterCr_ = false;
        }
        i += plain;
        if (plain < 8) {
            CountSink sink;
            i += Run(input.substr(i, 1), sink);
            count += sink.count;
        }
    }
    CountSink sink;
    Run(input.substr(i), sink);
    return count + sink.count;
}

std::size_t ContentEncoder::Finish(char* out) {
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
    while (!fileBytes.empty()) {
        auto step = encoder.Encode(fileBytes, result.data() + size, result.size() - size);
        fileBytes.remove_prefix(step.consumed);
        size += step.written;
    }
    size += encoder.Finish(result.data() + size);
    result.resize(size);
    return result;
}

} // namespace duvelin
