/*
 * Puts the outcome of an upload run into words: one function names why a single file was not
 * accepted, the other reduces the run's tally and last reply to one verdict.
 */
#include "upload/UploadVerdict.h"

#include "common/CodePage.h"
#include "common/Text.h"
#include "upload/PortalRequest.h"

namespace duvelin {

std::string FileNotSentNote(std::string_view path, const FileExchange& exchange) {
    std::string reason;
    if (!exchange.clientError.empty())
        reason = exchange.clientError;
    else if (exchange.cancelled)
        reason = "abgebrochen";
    else if (exchange.reply.empty())
        reason = "keine Antwort vom Portal";
    else
        reason = "Antwort des Portals \"" + Utf8OrLatin1(exchange.reply) + "\"";
    // The portal's answer and a path that is not UTF-8 (possible on Linux) shown as Latin-1.
    return "Die Datei " + PathDisplayText(path) + " wurde nicht übertragen: " + reason;
}

UploadVerdict JudgeUploadRun(const UploadTally& tally, std::string_view lastReplyText) {
    UploadVerdict verdict;
    if (tally.files > 0 && tally.failed > 0)
        verdict.replyText = tally.firstFailureReply;
    else if (tally.files > 0 && tally.notSent > 0)
        verdict.replyText.clear();
    else
        verdict.replyText = lastReplyText;
    // Judged on the text chosen above, not on the last reply: when the second of three files
    // failed and the third left "OK!", the second file's reply decides.
    verdict.closesItself = ReplyAccepted(verdict.replyText);
    return verdict;
}

} // namespace duvelin
