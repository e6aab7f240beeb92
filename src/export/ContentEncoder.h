#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace duvelin {

// Turns the bytes of an export file into the encoded `content` value of an upload, piece by piece:
// a line ends at LF, CR or CR LF; every line, the last one too, is followed by LF CR; each resulting
// byte is percent-encoded as UrlEncode does. An empty file gives an empty content. A Ctrl-Z byte (0x1A)
// is data like any other ("%1A"): the files sent are the ones this run wrote, whose values may hold one
// (a notes field of an old DOS program), and ending the file there would drop every record after it. The
// measuring and the encoding calls share one set of rules, so a length measured beforehand matches the bytes
// produced later for the same input, however it is cut into pieces.
class ContentEncoder {
public:
    // Output room that Encode needs to make progress: one CR becomes "%0A%0D".
    static constexpr std::size_t MaxStep = 6;

    struct Step {
        std::size_t consumed = 0; // input bytes used
        std::size_t written = 0;  // output bytes produced
    };

    // Encodes from `input` into `out` until the input is used up or fewer than MaxStep bytes of room
    // are left.
    Step Encode(std::string_view input, char* out, std::size_t room);
    // The encoded size Encode would produce for `input`, advancing the same state.
    std::uint64_t Measure(std::string_view input);

    // Ends the content at the end of the file: closes an unfinished last line.
    // Writes at most MaxStep bytes to `out` and returns their count.
    std::size_t Finish(char* out);
    std::uint64_t MeasureFinish();

    // True in the state of a new encoder: at the start of a line, not right after a CR. What follows is
    // then encoded as if it began a file of its own, so lengths measured apart add up.
    bool AtStart() const { return !lineOpen_ && !afterCr_; }

private:
    template <class Sink> std::size_t Run(std::string_view input, Sink& sink);

    bool lineOpen_ = false; // the current line has bytes that still need their LF CR
    bool afterCr_ = false;  // the last line ended at a CR, so an LF right after it is part of that end
};

// The encoded content of a whole file held in memory.
std::string EncodeContent(std::string_view fileBytes);

} // namespace duvelin
