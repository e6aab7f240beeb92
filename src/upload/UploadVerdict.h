#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace duvelin {

// How the exchange for one file of an upload run ended.
struct FileExchange {
    std::string reply;       // the reply text of this file's answer; empty when none came
    std::string clientError; // the HTTP client's failure text; empty when it reported none
    bool cancelled = false;  // Cancel had been pressed when the exchange ended
};

// The note for a file that was read and sent but not accepted, naming why: the client's failure, the
// Cancel button, a missing answer or the portal's answer, in that order of precedence.
std::string FileNotSentNote(std::string_view path, const FileExchange& exchange);

// The files of one upload run by how they ended.
struct UploadTally {
    std::size_t files = 0;         // in the run
    std::size_t failed = 0;        // not readable, or sent without the answer "OK!"
    std::size_t notSent = 0;       // left out because Cancel was pressed
    std::string firstFailureReply; // the reply text the first failed file left

    // Counts a failed file with the reply text it left.
    void CountFailure(const std::string& reply) {
        if (failed++ == 0)
            firstFailureReply = reply;
    }
};

// What an upload run tells its caller.
struct UploadVerdict {
    std::string replyText;     // ReplyText: "OK!" only when every file was sent and accepted
    bool closesItself = false; // the window closes itself: the run was accepted
};

// The verdict on a run from its tally and the ReplyText that its exchanges left. A run is accepted
// only when every file was answered "OK!"; otherwise the reply text is what the first file that failed
// left, so a late failure is never hidden by an earlier success, or empty when Cancel left files out.
// A run without files leaves the reply text as it was.
UploadVerdict JudgeUploadRun(const UploadTally& tally, std::string_view lastReplyText);

} // namespace duvelin
