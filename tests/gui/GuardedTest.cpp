// Handlers bound through Bind and Guard: whatever a handler throws reaches the message boxes through
// the general error handler and never Qt's own frames, and an event's arguments reach the handler.
#include "ui/Guarded.h"

#include "TestMessageBoxes.h"

#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace duvelin {
namespace {

class Window : public QWidget {
public:
    explicit Window(std::function<void()> act = {}) : act_(std::move(act)) {}

    void ButtonClick() {
        ++clicks;
        if (act_)
            act_();
    }
    void ClientInput(const char* data, std::size_t size) { input.assign(data, size); }
    void ClientError(const std::string& message) { error = message; }

    static inline int clicks = 0; // kept outside the object, so a click after its end would still count
    std::string input, error;

private:
    std::function<void()> act_;
};

struct Outcome {
    std::string name;
    std::function<void()> act;
    std::vector<std::string> errorBoxes;

    friend void PrintTo(const Outcome& outcome, std::ostream* out) { *out << outcome.name; }
};

class GuardedClickTest : public testing::TestWithParam<Outcome> {};

TEST_P(GuardedClickTest, WhatTheHandlerThrowsIsShownAndTheProgramGoesOn) {
    TestMessageBoxes boxes;
    Window window(GetParam().act);
    QPushButton button(&window);
    Bind(boxes, &button, &QPushButton::clicked, &window, &Window::ButtonClick);
    Window::clicks = 0;

    button.click();
    button.click();

    EXPECT_EQ(Window::clicks, 2);
    std::vector<std::string> errors;
    for (const auto& shown : boxes.shown) {
        EXPECT_EQ(shown.kind, TestMessageBoxes::Shown::Error) << shown.text;
        errors.push_back(shown.text);
    }
    EXPECT_EQ(errors, GetParam().errorBoxes);
}

INSTANTIATE_TEST_SUITE_P(Handlers, GuardedClickTest,
                         testing::Values(Outcome{"Returns", {}, {}},
                                         Outcome{"ThrowsAnError",
                                                 [] { throw std::runtime_error("Die Datei fehlt."); },
                                                 {"Die Datei fehlt.", "Die Datei fehlt."}},
                                         Outcome{"ThrowsSomethingElse",
                                                 [] { throw 42; },
                                                 {"Unbekannter Fehler", "Unbekannter Fehler"}}),
                         [](const testing::TestParamInfo<Outcome>& info) { return info.param.name; });

// A box that cannot be shown ends nothing: the error handler's own failure stays inside it.
TEST(Guarded, ABoxThatFailsIsSwallowed) {
    struct FailingBoxes : TestMessageBoxes {
        void Error(const std::string&) override { throw std::runtime_error("kein Fenster"); }
    } boxes;
    Window window([] { throw std::runtime_error("Fehler"); });
    QPushButton button(&window);
    Bind(boxes, &button, &QPushButton::clicked, &window, &Window::ButtonClick);
    Window::clicks = 0;

    button.click();

    EXPECT_EQ(Window::clicks, 1);
}

TEST(Guarded, TheBindingEndsWithTheWindow) {
    TestMessageBoxes boxes;
    QPushButton button;
    auto window = std::make_unique<Window>();
    Bind(boxes, &button, &QPushButton::clicked, window.get(), &Window::ButtonClick);
    Window::clicks = 0;
    button.click();
    window.reset();

    button.click();

    EXPECT_EQ(Window::clicks, 1);
}

TEST(Guarded, GuardPassesTheEventsArgumentsOn) {
    TestMessageBoxes boxes;
    Window window;
    std::function<void(const char*, std::size_t)> onInput = Guard(boxes, &window, &Window::ClientInput);
    std::function<void(const std::string&)> onError = Guard(boxes, &window, &Window::ClientError);

    onInput("OK!\r\n", 3);
    onError("Verbindung abgelehnt");

    EXPECT_EQ(window.input, "OK!");
    EXPECT_EQ(window.error, "Verbindung abgelehnt");
    EXPECT_TRUE(boxes.shown.empty());
}

} // namespace
} // namespace duvelin
