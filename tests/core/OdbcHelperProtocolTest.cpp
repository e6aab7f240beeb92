/*
 * Checks the byte format of the requests to the ODBC helper and of the messages that come back,
 * without starting a process. Requests are encoded, decoded and compared, and also held against
 * bytes written out by hand, so that a change made alike in encoder and decoder still fails.
 * Messages go from an OdbcHelperWriter's buffer in pieces into an OdbcHelperReader, whose frames
 * are then decoded by tag. A malformed request decodes to nothing, whereas malformed helper output
 * throws Error.
 */
#include "readers/OdbcHelperProtocol.h"

#include "common/Error.h"

#include <gtest/gtest.h>

namespace duvelin {
namespace {

using namespace std::string_literals;

TEST(OdbcHelperRequest, TravelsWhole) {
    OdbcHelperRequest request;
    request.dataSourceName = "duvelin";
    // The s suffix keeps the full length of the literal; as a plain C string the statement would
    // end at its NUL byte.
    request.statement = "select 'K\xfchl', '\0\x1a\r\n' from t"s;
    request.regional = {".", "MM/dd/yyyy", "h:mm:ss tt", "vorm.", "nachm."};
    request.loginTimeoutSeconds = 30;
    const std::string bytes = EncodeRequest(request);
    EXPECT_EQ(DecodeRequest(bytes), request);

    // Written down once: the layout a helper of this version reads.
    OdbcHelperRequest small;
    // Each of the seven texts follows its length in four bytes, lowest byte first. The timeout 258
    // is 1 * 256 + 2 and so becomes 2, 1, 0, 0, which would expose a swapped byte order.
    small.dataSourceName = "d";
    small.statement = "s";
    small.regional = {",", "x", "y", "A", "P"};
    small.loginTimeoutSeconds = 258;
    EXPECT_EQ(EncodeRequest(small), "DVO1"
                                    "\1\0\0\0d\1\0\0\0s\1\0\0\0,\1\0\0\0x\1\0\0\0y\1\0\0\0A\1\0\0\0P"
                                    "\2\1\0\0"s);

    // Anything short of the whole request, or more than it, is no request.
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(DecodeRequest(bytes.substr(0, length))) << length;
    EXPECT_FALSE(DecodeRequest(bytes + "x"));
    // The rest is the valid request, so only the first four bytes can cause the refusal.
    EXPECT_FALSE(DecodeRequest("DVO2" + bytes.substr(4)));
}

std::string EveryMessage() {
    OdbcHelperWriter out;
    out.FieldNames({"Nr", "", "Straße"});
    out.RecordBegun();
    out.Value("a\tb");
    out.Value(""s);
    out.Value("\0\x1a"s);
    out.RecordEnded();
    out.Warning({"01004", -7, "abgeschnitten"});
    out.ConnectFailed("Fehler beim Verbinden", {{"IM002", 0, "nicht gefunden"}, {"01000", 12, ""}});
    out.Failed("EODBCException", "kaputt");
    out.Done();
    return out.Buffer();
}

TEST(OdbcHelperMessages, ArriveWholeHoweverTheOutputIsCut) {
    // The 60 bytes compared below end with RecordEnded. Octal \31 is 25, the payload of the names:
    // 4 for the count, 4 + 2, 4 + 0 and 4 + 7, as ß takes two bytes. The literal is split after
    // \x9f because the following e would count as a hex digit.
    const std::string bytes = EveryMessage();
    // The first messages, written down once: tag, length, payload.
    EXPECT_EQ(bytes.substr(0, 60), "N\31\0\0\0\3\0\0\0\2\0\0\0Nr\0\0\0\0\7\0\0\0Stra\xc3\x9f"
                                   "e"
                                   "B\0\0\0\0V\3\0\0\0a\tbV\0\0\0\0V\2\0\0\0\0\x1a"
                                   "E\0\0\0\0"s);

    // Pieces of 1 and 3 bytes cut even the five bytes of tag and length apart; the full size
    // delivers all ten messages at once.
    for (std::size_t pieceSize : {std::size_t(1), std::size_t(3), std::size_t(7), bytes.size()}) {
        OdbcHelperReader reader;
        std::vector<OdbcHelperTag> tags;
        std::vector<std::string> values;
        for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
            reader.Feed(std::string_view(bytes).substr(at, pieceSize));
            // One piece may complete several frames or none, so the reader is drained before it is
            // fed again.
            while (std::optional<OdbcHelperFrame> frame = reader.Next()) {
                tags.push_back(frame->tag);
                switch (frame->tag) {
                case OdbcHelperTag::FieldNames:
                    EXPECT_EQ(DecodeTexts(frame->payload), (std::vector<std::string>{"Nr", "", "Straße"}));
                    break;
                case OdbcHelperTag::Value:
                    values.emplace_back(frame->payload);
                    break;
                case OdbcHelperTag::Warning:
                    EXPECT_EQ(DecodeWarning(frame->payload), (OdbcDiagnostic{"01004", -7, "abgeschnitten"}));
                    break;
                case OdbcHelperTag::ConnectFailed: {
                    auto [message, records] = DecodeConnectFailure(frame->payload);
                    EXPECT_EQ(message, "Fehler beim Verbinden");
                    EXPECT_EQ(records, (OdbcDiagnostics{{"IM002", 0, "nicht gefunden"}, {"01000", 12, ""}}));
                    break;
                }
                case OdbcHelperTag::Failed:
                    EXPECT_EQ(DecodeTexts(frame->payload),
                              (std::vector<std::string>{"EODBCException", "kaputt"}));
                    break;
                default:
                    EXPECT_TRUE(frame->payload.empty());
                }
            }
        }
        EXPECT_FALSE(reader.Pending()) << pieceSize;
        using T = OdbcHelperTag;
        EXPECT_EQ(tags, (std::vector<T>{T::FieldNames, T::RecordBegun, T::Value, T::Value, T::Value,
                                        T::RecordEnded, T::Warning, T::ConnectFailed, T::Failed, T::Done}))
            << pieceSize;
        EXPECT_EQ(values, (std::vector<std::string>{"a\tb", "", "\0\x1a"s})) << pieceSize;
    }
}

TEST(OdbcHelperMessages, OutputThatIsNotTheHelpersIsRefused) {
    // The second case has a valid tag but the length 0x7fffffff. It must be refused at once, not
    // waited for.
    const std::string cases[] = {
        "Hallo Welt", // another program's text
        "V\xff\xff\xff\x7f"
        "abc", // a length no message has
    };
    for (const std::string& bytes : cases) {
        OdbcHelperReader reader;
        reader.Feed(bytes);
        EXPECT_THROW(reader.Next(), Error) << bytes;
    }
    // A list whose counts do not fit its bytes.
    const std::string lists[] = {""s, "\1\0\0\0"s, "\1\0\0\0\5\0\0\0abc"s, "\0\0\0\0x"s};
    // Among them are a count of one with no text behind it, a text of 5 bytes with only 3 present,
    // and a count of zero with a byte left over.
    for (const std::string& payload : lists)
        EXPECT_THROW(DecodeTexts(payload), Error) << payload.size();
    // The three texts are framed correctly; what fails is "x7" in the place of the number.
    EXPECT_THROW(DecodeWarning("\3\0\0\0\5\0\0\0"
                               "01004\2\0\0\0"
                               "x7\0\0\0\0"s),
                 Error);
}

} // namespace
} // namespace duvelin
