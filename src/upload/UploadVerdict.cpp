#include "upload/UploadVerdict.h"

#include "common/CodePage.h"
#include "common/Text.h"
#include "upload/PortalRequest.h"

namespace duvelin {

namespace {

// The portal's answer as the upload window shows it: UTF-8 where it is valid, otherwise Latin-1, so
// that the note stays UTF-8 like every other text of the log.
std::string ReplyText(std::string_view reply) {
    if (IsValidUtf8(reply))
        return std::string(reply);
    std::string text;
    for (const char byte : reply) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80) {
            text += byte;
        } else {
            text += static_cast<char>(0xC0 | c >> 6);
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

} // namespace

std::string FileNotSentNote(std::string_view path, const FileExchange& exchange) {
    std::string reason;
    if (!exchange.clientError.empty())
        reason = exchange.clientError;
    else if (exchange.cancelled)
        reason = "abgebrochen";
    else if (exchange.reply.empty())
        reason = "keine Antwort vom Portal";
    else
        reason = "Antwort des Portals \"" + ReplyText(exchange.reply) + "\"";
    // The path is in the system's 8-bit code page; the note is UTF-8.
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
    verdict.closesItself = ReplyAccepted(verdict.replyText);
    return verdict;
}

} // namespace duvelin
