#include "common/UrlEncode.h"

#include <array>

namespace duvelin {

namespace {

// The encoded form of every byte value, so the encoder does one lookup per byte.
struct EncodeTable {
    std::array<std::array<char, 3>, 256> text{};
    std::array<unsigned char, 256> size{};

    constexpr EncodeTable() {
        for (unsigned value = 0; value < 256; ++value) {
            auto byte = static_cast<unsigned char>(value);
            if (UrlKeeps(byte)) {
                text[value] = {static_cast<char>(byte), 0, 0};
                size[value] = 1;
            } else {
                UrlEscapeTo(byte, text[value].data());
                size[value] = 3;
            }
        }
    }
};

constexpr EncodeTable Table;

} // namespace

std::string UrlEncode(std::string_view value) {
    std::size_t length = 0;
    for (char c : value)
        length += Table.size[static_cast<unsigned char>(c)];
    // Two spare bytes let every byte copy all three table characters without a branch.
    std::string result(length + 2, '\0');
    char* out = result.data();
    for (char c : value) {
        auto byte = static_cast<unsigned char>(c);
        const auto& encoded = Table.text[byte];
        out[0] = encoded[0];
        out[1] = encoded[1];
        out[2] = encoded[2];
        out += Table.size[byte];
    }
    result.resize(length);
    return result;
}

} // namespace duvelin
