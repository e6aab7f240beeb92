#include "upload/DataUpload.h"

#include "LoopbackServer.h"
#include "ScratchFolder.h"
#include "TestMessageBoxes.h"
#include "TestSockets.h"
#include "upload/HttpClient.h"

#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

namespace duvelin {
namespace {

std::string Http(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::vector<std::string> LogLines(const TFDataUpload& dialog) {
    std::vector<std::string> lines;
    for (const QString& line : dialog.MLog->toPlainText().split(QLatin1Char('\n')))
        lines.push_back(line.toStdString());
    return lines;
}

// The log without the lines for closed connections: whether the client still reports the close after
// the answer is complete depends on when the server's close arrives.
std::vector<std::string> StepLines(const TFDataUpload& dialog) {
    std::vector<std::string> lines = LogLines(dialog);
    std::erase(lines, "Verbindung beendet.");
    return lines;
}

// Presses Cancel from the server's thread, through the dialog's own event queue.
void PressCancelLater(TFDataUpload& dialog) {
    QMetaObject::invokeMethod(dialog.BtnCancel, &QPushButton::click, Qt::QueuedConnection);
}

class DataUploadTest : public testing::Test {
protected:
    // Runs the dialog against `server` for the given files (none: test logon), as the wizard does.
    void Run(LoopbackServer& server, const std::vector<std::string>* files,
             const std::string& loginName = "anna@firma.example", const std::string& password = "geheim") {
        dialog_ = std::make_unique<TFDataUpload>(boxes_, nullptr);
        dialog_->HTTPClient->SetTransferSetup(RouteTo(server.ConnectTo("www.firma.example")));
        dialog_->HTTPClient->SetProxyLookup(DirectTestRoute);
        dialog_->HTTPClient->SetStallLimit(stallLimit_);
        dialog_->LoginName = loginName;
        dialog_->LoginPassword = password;
        dialog_->UploadFiles = files;
        QObject::connect(dialog_->ProgressBar, &QProgressBar::valueChanged, [this](int value) {
            positions_.push_back(value);
            if (onPosition_)
                onPosition_(value);
        });
        dialog_->show();
        dialog_->DoHttpUpload();
    }

    std::string WriteExport(const std::string& name, const std::string& bytes) {
        ScratchFolder::WriteFile(folder_.Path() / name, bytes);
        return folder_ / name;
    }

    ScratchFolder folder_;
    TestMessageBoxes boxes_;
    std::unique_ptr<TFDataUpload> dialog_;
    std::vector<int> positions_;
    std::function<void(int)> onPosition_;
    std::chrono::milliseconds stallLimit_{0};
};

TEST_F(DataUploadTest, TestLogonSendsExactlyTheProtocolsBytes) {
    LoopbackServer server({LoopbackServer::Answer(Http("OK!"))});
    Run(server, nullptr, "anna@firma.example", "g&h=i j");

    const auto records = server.Finish();
    ASSERT_EQ(records.size(), 1u);
    const std::string body = "AUTH_USER=anna%40firma%2Eexample&AUTH_PW=g%26h%3Di%20j&filename=+&content=TEST";
    EXPECT_EQ(records[0].request, "POST /tivra/duvelin/index.php HTTP/1.1\r\n"
                                  "Host: www.firma.example\r\n"
                                  "Content-Length: " +
                                      std::to_string(body.size()) +
                                      "\r\n"
                                      "Content-Type: application/x-www-form-urlencoded\r\n"
                                      "\r\n" +
                                      body);
    EXPECT_EQ(dialog_->ReplyText, "OK!");
    EXPECT_TRUE(dialog_->isHidden()); // an accepted exchange closes the window
    EXPECT_EQ(dialog_->LFile->text(), "TESTLOGON");
    EXPECT_EQ(dialog_->LHost->text(), "http://www.firma.example");
    EXPECT_EQ(positions_, (std::vector<int>{10, 100}));
    EXPECT_EQ(StepLines(*dialog_),
              (std::vector<std::string>{"Starte!", "Datenmenge: 3 Bytes ", "OK!", "Fertig."}));
    EXPECT_TRUE(dialog_->BtnOK->isEnabled());
    EXPECT_FALSE(dialog_->BtnCancel->isEnabled());
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(DataUploadTest, VerdictFollowsTheFirstThreeBytesOfTheLastBlock) {
    struct Case {
        const char* name;
        std::string answer;
        std::string reply;
    };
    const Case cases[] = {
        {"plain", Http("OK!"), "OK!"},
        {"more text", Http("OK! 3 Datensätze übernommen"), "OK!"},
        {"lower case", Http("ok!"), "ok!"},
        {"space before", Http(" OK!"), " OK"},
        {"empty body", Http(""), ""},
        {"error page", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n\r\nFehlt", "Feh"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nOK!\r\n0\r\n\r\n", "OK!"},
        {"until close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nOK!", "OK!"},
    };
    for (const Case& c : cases) {
        LoopbackServer server({LoopbackServer::AnswerAndClose(c.answer)});
        Run(server, nullptr);
        server.Finish();
        EXPECT_EQ(dialog_->ReplyText, c.reply) << c.name;
        EXPECT_EQ(dialog_->isHidden(), c.reply == "OK!") << c.name;
    }
}

TEST_F(DataUploadTest, ReplyComesFromTheSecondOfTwoBlocks) {
    LoopbackServer server({[](LoopbackServer::Connection& connection) {
        connection.ReadRequest();
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nOK!");
        connection.WaitForRelease(); // until the client has taken the first block
        connection.Send("Fehl!");
        connection.ReadToClose();
    }});
    dialog_ = std::make_unique<TFDataUpload>(boxes_, nullptr);
    dialog_->HTTPClient->SetTransferSetup(RouteTo(server.ConnectTo("www.firma.example")));
    dialog_->LoginName = "anna@firma.example";
    dialog_->LoginPassword = "geheim";
    auto input = dialog_->HTTPClient->OnInput;
    dialog_->HTTPClient->OnInput = [&](const char* data, std::size_t size) {
        input(data, size);
        server.Release();
    };
    dialog_->show();
    dialog_->DoHttpUpload();
    server.Finish();

    EXPECT_EQ(dialog_->ReplyText, "Feh");
    EXPECT_EQ(LogLines(*dialog_),
              (std::vector<std::string>{"Starte!", "Datenmenge: 3 Bytes ", "OK!", "Datenmenge: 5 Bytes ",
                                        "Fehl!", "Verbindung beendet.", "Fertig."}));
    EXPECT_FALSE(dialog_->isHidden());
}

// A long answer is shown in part; one beyond the limit ends the exchange as failed, however it begins.
TEST_F(DataUploadTest, LongAnswersAreShownInPartAndBoundedInSize) {
    struct Case {
        const char* name;
        std::size_t length;
        bool fails;
    };
    const Case cases[] = {
        {"a few KiB", 10000, false},
        {"exactly the limit", 1024 * 1024, false},
        {"one byte more", 1024 * 1024 + 1, true},
        {"64 MiB", 64 * 1024 * 1024, true},
    };
    const std::string tooLong = "Die Antwort des Servers ist größer als 1 MiB; die Verbindung wurde abgebrochen.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log's 4 KiB end inside the "ä": the cut goes before it, or the line would not be UTF-8.
        std::string body = "OK!" + std::string(4092, 'x') + "ä";
        while (body.size() < c.length)
            body += "-" + std::to_string(body.size());
        body.resize(c.length);
        LoopbackServer server({LoopbackServer::AnswerAndClose(Http(body))});
        Run(server, nullptr);
        server.Finish();

        std::string shown;
        int notes = 0, failures = 0;
        for (const std::string& line : StepLines(*dialog_)) {
            if (line == "(Der Rest der Antwort wird hier nicht gezeigt.)")
                ++notes;
            else if (line == tooLong)
                ++failures;
            else if (line != "Starte!" && line != "Fertig." && !line.starts_with("Datenmenge: "))
                shown += line;
        }
        EXPECT_EQ(failures, c.fails ? 1 : 0);
        EXPECT_EQ(notes, 1);
        // At most 4 KiB of it, from its start, cut between letters.
        EXPECT_EQ(shown.size(), 4095u);
        EXPECT_TRUE(shown == body.substr(0, shown.size())) << "the log shows other bytes than the answer's first";
        if (c.fails) {
            EXPECT_EQ(dialog_->ReplyText, "");
            EXPECT_FALSE(dialog_->isHidden());
        }
    }
}

TEST_F(DataUploadTest, ClientFailuresEndTheWaitWithTheirText) {
    {
        RefusingPort refusing;
        LoopbackServer unused({});
        dialog_ = std::make_unique<TFDataUpload>(boxes_, nullptr);
        dialog_->HTTPClient->SetTransferSetup(
            RouteTo("www.firma.example:80:127.0.0.1:" + std::to_string(refusing.Port())));
        dialog_->LoginName = "anna@firma.example";
        dialog_->show();
        dialog_->DoHttpUpload();
        // The client's text between the fixed lines; no connection was made, so none was closed.
        const auto lines = LogLines(*dialog_);
        ASSERT_EQ(lines.size(), 3u) << dialog_->MLog->toPlainText().toStdString();
        EXPECT_EQ(lines[0], "Starte!");
        EXPECT_FALSE(lines[1].empty());
        EXPECT_NE(lines[1], "Verbindung beendet.");
        EXPECT_NE(lines[1].rfind("Datenmenge", 0), 0u);
        EXPECT_EQ(lines[2], "Fertig.");
        EXPECT_EQ(dialog_->ReplyText, "");
    }
    for (auto script : std::vector<LoopbackServer::Script>{
             [](LoopbackServer::Connection& c) {
                 c.ReadRequest();
                 c.Reset(true); // reset before the answer
             },
             [](LoopbackServer::Connection& c) {
                 c.ReadRequest();
                 c.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nNei"); // closed mid-body
                 c.Reset(false);
             }}) {
        LoopbackServer server({script});
        Run(server, nullptr);
        server.Finish();
        const auto lines = LogLines(*dialog_);
        EXPECT_EQ(lines.back(), "Fertig.");
        // Besides the fixed lines the log holds the client's error text.
        EXPECT_GT(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) {
                                    return l != "Starte!" && l != "Fertig." && l != "Verbindung beendet." &&
                                           l.rfind("Datenmenge", 0) != 0 && l != "Nei";
                                }),
                  0)
            << dialog_->MLog->toPlainText().toStdString();
        EXPECT_NE(dialog_->ReplyText, "OK!");
        EXPECT_FALSE(dialog_->isHidden());
    }
}

TEST_F(DataUploadTest, CancelEndsAWaitForAPortalThatNeverAnswers) {
    LoopbackServer server({[&](LoopbackServer::Connection& c) {
        c.ReadRequest();
        PressCancelLater(*dialog_);
        c.WaitForRelease();
    }});
    Run(server, nullptr, "anna@firma.example", "");
    server.Release();
    server.Finish();

    EXPECT_EQ(StepLines(*dialog_), (std::vector<std::string>{"Starte!", "Fertig."}));
    EXPECT_TRUE(dialog_->BtnOK->isEnabled());
    EXPECT_EQ(dialog_->ReplyText, "");
}

TEST_F(DataUploadTest, UploadSendsEachFileWithLfCrLineEnds) {
    const std::string first = WriteExport("Export-0.txt", "a\r\nb\nc\r");
    const std::string second = WriteExport("Export-1.txt", "");
    const std::string third = WriteExport("Export-2.txt", "x\x1Ay\nz");
    const std::vector<std::string> files{first, second, third};
    LoopbackServer server({LoopbackServer::Answer(Http("OK!")), LoopbackServer::Answer(Http("OK!")),
                           LoopbackServer::Answer(Http("OK!"))});
    Run(server, &files, "a@firma.example", "pw");
    const auto records = server.Finish();

    ASSERT_EQ(records.size(), 3u);
    auto bodyOf = [](const std::string& request) {
        return request.substr(request.find("\r\n\r\n") + 4);
    };
    auto encoded = [](const std::string& path) {
        std::string out;
        for (unsigned char c : path) {
            if (std::isalnum(c))
                out += char(c);
            else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                out += hex;
            }
        }
        return out;
    };
    const std::string prefix = "AUTH_USER=a%40firma%2Eexample&AUTH_PW=pw&filename=+";
    EXPECT_EQ(bodyOf(records[0].request), prefix + encoded(first) + "&content=a%0A%0Db%0A%0Dc%0A%0D");
    EXPECT_EQ(bodyOf(records[1].request), prefix + encoded(second) + "&content=");
    EXPECT_EQ(bodyOf(records[2].request),
              prefix + encoded(third) + "&content=x%1Ay%0A%0Dz%0A%0D"); // a Ctrl-Z is data
    for (const auto& record : records) {
        const std::string body = bodyOf(record.request);
        EXPECT_NE(record.request.find("Content-Length: " + std::to_string(body.size()) + "\r\n"),
                  std::string::npos);
    }
    EXPECT_EQ(positions_, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(dialog_->ProgressBar->maximum(), 6);
    EXPECT_EQ(dialog_->ReplyText, "OK!");
    EXPECT_TRUE(dialog_->isHidden());
}

TEST_F(DataUploadTest, EmptyListSendsNothing) {
    const std::vector<std::string> none;
    LoopbackServer server({});
    Run(server, &none);
    EXPECT_TRUE(server.Finish().empty());
    EXPECT_EQ(dialog_->ProgressBar->maximum(), 0);
    EXPECT_EQ(dialog_->MLog->toPlainText(), "");
    EXPECT_TRUE(dialog_->BtnOK->isEnabled());
    EXPECT_FALSE(dialog_->BtnCancel->isEnabled());
    EXPECT_EQ(dialog_->ReplyText, "");
    EXPECT_FALSE(dialog_->isHidden());
}

TEST_F(DataUploadTest, CancelDuringTheSecondOfThreeFilesSendsNoThird) {
    const std::vector<std::string> files{WriteExport("0.txt", "a"), WriteExport("1.txt", "b"),
                                         WriteExport("2.txt", "c")};
    LoopbackServer server({LoopbackServer::Answer(Http("OK!")), [&](LoopbackServer::Connection& c) {
                               c.ReadRequest();
                               PressCancelLater(*dialog_);
                               c.WaitForRelease();
                           }});
    Run(server, &files);
    server.Release();
    EXPECT_EQ(server.Finish().size(), 2u);
    EXPECT_EQ(positions_, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(LogLines(*dialog_).back(), "Fertig.");
    EXPECT_NE(dialog_->ReplyText, "OK!"); // the run was not accepted as a whole
    EXPECT_FALSE(dialog_->isHidden());
}

// Cancel pressed after one file's exchange has ended, while the next file is being read and measured:
// no further exchange starts, and the files not sent make the run a failure.
TEST_F(DataUploadTest, CancelWhileTheNextFileIsMeasuredStartsNoExchange) {
    const std::vector<std::string> files{WriteExport("0.txt", "a"), WriteExport("1.txt", "b"),
                                         WriteExport("2.txt", "c")};
    LoopbackServer server({LoopbackServer::Answer(Http("OK!")), LoopbackServer::Answer(Http("OK!")),
                           LoopbackServer::Answer(Http("OK!"))});
    // Queued when the first file is done, so it is handled in the pass after the second file was read.
    onPosition_ = [this](int position) {
        if (position == 2)
            PressCancelLater(*dialog_);
    };
    Run(server, &files);

    EXPECT_EQ(server.Finish().size(), 1u);
    EXPECT_EQ(positions_, (std::vector<int>{1, 2}));
    EXPECT_EQ(StepLines(*dialog_),
              (std::vector<std::string>{"Starte!", "Datenmenge: 3 Bytes ", "OK!", "Fertig."}));
    EXPECT_EQ(dialog_->ReplyText, ""); // not sent: the run failed
    EXPECT_TRUE(dialog_->BtnOK->isEnabled());
    EXPECT_FALSE(dialog_->BtnCancel->isEnabled());
    EXPECT_FALSE(dialog_->isHidden());
}

// The close box hides the window; during a wait it must also end the run, or nothing visible would be
// left to end it with.
TEST_F(DataUploadTest, CloseBoxDuringAWaitEndsTheRun) {
    const std::vector<std::string> files{WriteExport("0.txt", "a"), WriteExport("1.txt", "b")};
    LoopbackServer server({[&](LoopbackServer::Connection& c) {
        c.ReadRequest();
        QMetaObject::invokeMethod(
            dialog_.get(), [&] { dialog_->close(); }, Qt::QueuedConnection);
        c.WaitForRelease();
    }});
    Run(server, &files);
    server.Release();

    EXPECT_EQ(server.Finish().size(), 1u);
    EXPECT_TRUE(dialog_->isHidden());
    EXPECT_EQ(positions_, (std::vector<int>{1, 2}));
    EXPECT_EQ(dialog_->ReplyText, "");
    EXPECT_TRUE(dialog_->BtnOK->isEnabled());
}

// With a stall limit (the automatic mode's), an exchange in which no byte moves for that long ends
// as a failed file, whether the portal is silent before its answer, stops in the middle of it, or
// stops taking the request's body; the run goes on with the next file.
TEST_F(DataUploadTest, StalledExchangeEndsAtTheLimitAndTheRunGoesOn) {
    struct Case {
        const char* name;
        std::string firstFile;
        LoopbackServer::Script script;
        std::string reply; // what the first file's exchange left
    };
    const Case cases[] = {
        {"no answer", "a",
         [](LoopbackServer::Connection& c) {
             c.ReadRequest();
             c.WaitForRelease();
         },
         ""},
        {"answer stops", "a",
         [](LoopbackServer::Connection& c) {
             c.ReadRequest();
             c.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nOK");
             c.WaitForRelease();
         },
         "OK"},
        // More than the loopback's socket buffers hold, so the client's sending stops.
        {"body not taken", std::string(24 << 20, ','),
         [](LoopbackServer::Connection& c) { c.WaitForRelease(); }, ""},
    };
    stallLimit_ = std::chrono::milliseconds(300);
    const std::string stalled =
        "Seit 1 Sekunden wurden keine Daten mit dem Portal ausgetauscht; die Verbindung wurde abgebrochen. " +
        std::string(DirectTestRouteNote);
    for (const Case& c : cases) {
        boxes_.notes.clear();
        positions_.clear();
        const std::vector<std::string> files{WriteExport("0.txt", c.firstFile), WriteExport("1.txt", "b")};
        LoopbackServer server({c.script, LoopbackServer::Answer(Http("OK!"))});
        // The server takes one connection at a time: the stalled one is let go once the client gave up.
        onPosition_ = [&server](int position) {
            if (position == 2)
                server.Release();
        };
        dialog_.reset();
        Run(server, &files);
        EXPECT_EQ(server.Finish().size(), 2u) << c.name;
        const auto lines = LogLines(*dialog_);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), stalled), 1) << c.name;
        EXPECT_EQ(lines.back(), "Fertig.") << c.name;
        EXPECT_EQ(positions_, (std::vector<int>{1, 2, 3, 4})) << c.name;
        EXPECT_EQ(dialog_->ReplyText, c.reply) << c.name;
        ASSERT_EQ(boxes_.notes.size(), 1u) << c.name;
        EXPECT_EQ(boxes_.notes[0], "Die Datei " + files[0] + " wurde nicht übertragen: " + stalled) << c.name;
    }
}

// A portal behind a slow line takes the request's body for much longer than the stall limit while
// it answers nothing: the bytes sent are progress, and the file goes through.
TEST_F(DataUploadTest, ABodyTakenSlowlyIsNoStall) {
    stallLimit_ = std::chrono::milliseconds(300);
    // 8 MiB at 64 KiB every 20 ms: some 2.5 s, most of it with the socket buffers full.
    const std::string content(8 << 20, 'a');
    const std::vector<std::string> files{WriteExport("0.txt", content)};
    LoopbackServer server({[](LoopbackServer::Connection& c) {
        c.ReadRequestSlowly(64 << 10, std::chrono::milliseconds(20));
        c.Send(Http("OK!"));
        c.ReadToClose();
    }});
    Run(server, &files);

    const auto records = server.Finish();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].request.find(content), std::string::npos) << "the body did not arrive whole";
    EXPECT_EQ(dialog_->ReplyText, "OK!");
    EXPECT_TRUE(boxes_.notes.empty()) << boxes_.notes[0];
}

// The connection asks the system for keep-alive probes, so a portal that vanishes without closing
// shows as a failed connection.
TEST_F(DataUploadTest, ConnectionUsesKeepAlive) {
    int keepAlive = 0; // Wine writes a single byte of the option's value
    LoopbackServer server({[&](LoopbackServer::Connection& c) {
        c.ReadRequest();
        QMetaObject::invokeMethod(
            dialog_.get(),
            [&] {
                const curl_socket_t socket = dialog_->HTTPClient->ActiveSocket();
                test_sockets::Length size = sizeof keepAlive;
                if (socket == CURL_SOCKET_BAD || getsockopt(socket, SOL_SOCKET, SO_KEEPALIVE,
                                                            reinterpret_cast<char*>(&keepAlive), &size) != 0)
                    keepAlive = -2;
                dialog_->BtnCancel->click();
            },
            Qt::QueuedConnection);
        c.WaitForRelease();
    }});
    Run(server, nullptr, "anna@firma.example", "");
    server.Release();
    server.Finish();
    EXPECT_EQ(keepAlive, 1);
}

TEST_F(DataUploadTest, RunIsAcceptedOnlyWhenEveryFileIs) {
    const std::vector<std::string> files{WriteExport("0.txt", "a"), WriteExport("1.txt", "b"),
                                         WriteExport("2.txt", "c")};
    struct Case {
        const char* name;
        std::vector<std::string> answers;
        std::string reply;
    };
    const Case cases[] = {
        {"all accepted", {"OK!", "OK!", "OK!"}, "OK!"},
        {"last fails", {"OK!", "OK!", "Nein"}, "Nei"},
        {"first fails", {"Abgelehnt", "OK!", "OK!"}, "Abg"},
        {"two fail", {"OK!", "Falsch", "Nein"}, "Fal"},
    };
    for (const Case& c : cases) {
        std::vector<LoopbackServer::Script> scripts;
        for (const auto& answer : c.answers)
            scripts.push_back(LoopbackServer::Answer(Http(answer)));
        LoopbackServer server(scripts);
        Run(server, &files);
        EXPECT_EQ(server.Finish().size(), 3u) << c.name;
        EXPECT_EQ(dialog_->ReplyText, c.reply) << c.name;
        EXPECT_EQ(dialog_->isHidden(), c.reply == "OK!") << c.name;
    }
}

TEST_F(DataUploadTest, UnreadableFileIsReportedAndNotSent) {
    const std::string missing = (folder_.Path() / "fehlt.txt").string();
    const std::vector<std::string> files{missing, WriteExport("1.txt", "b")};
    LoopbackServer server({LoopbackServer::Answer(Http("OK!"))});
    Run(server, &files);
    const auto records = server.Finish();

    ASSERT_EQ(records.size(), 1u); // only the readable file
    EXPECT_NE(records[0].request.find("content=b%0A%0D"), std::string::npos);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].kind, TestMessageBoxes::Shown::Error);
    EXPECT_EQ(boxes_.shown[0].text.rfind("ERROR! (" + missing + ") IORESULT:", 0), 0u)
        << boxes_.shown[0].text;
    EXPECT_EQ(dialog_->ReplyText, ""); // the first file failed without an answer
    EXPECT_EQ(positions_, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(DataUploadTest, InvalidLoginNameSendsNothing) {
    const std::vector<std::string> files{WriteExport("0.txt", "a"), WriteExport("1.txt", "b")};
    const std::string message =
        "Der Benutzername anna ist ungültig! Bitte prüfen Sie den Text nach dem @-Zeichen";
    for (const std::vector<std::string>* list :
         {static_cast<const std::vector<std::string>*>(nullptr), &files}) {
        boxes_.shown.clear();
        LoopbackServer server({});
        Run(server, list, "anna", "geheim");
        EXPECT_TRUE(server.Finish().empty());
        ASSERT_EQ(boxes_.shown.size(), 1u);
        EXPECT_EQ(boxes_.shown[0].kind, TestMessageBoxes::Shown::Error);
        EXPECT_EQ(boxes_.shown[0].text, message);
        EXPECT_EQ(dialog_->ReplyText, "");
        EXPECT_TRUE(dialog_->isHidden());
    }
    // Text after the "@" that is not a plain host name could turn the request elsewhere.
    LoopbackServer server({});
    Run(server, nullptr, "anna@evil.example:8080/x?", "geheim");
    EXPECT_TRUE(server.Finish().empty());
    EXPECT_EQ(dialog_->ReplyText, "");
}

TEST_F(DataUploadTest, PasswordNeverReachesTheLogOrAMessage) {
    const std::string password = "Sehr$Geheim123";
    LoopbackServer server({[](LoopbackServer::Connection& c) {
        c.ReadRequest();
        c.Reset(true);
    }});
    Run(server, nullptr, "anna@firma.example", password);
    server.Finish();
    EXPECT_EQ(dialog_->MLog->toPlainText().indexOf(QString::fromStdString(password)), -1);
    for (const auto& shown : boxes_.shown)
        EXPECT_EQ(shown.text.find(password), std::string::npos);
}

} // namespace
} // namespace duvelin
