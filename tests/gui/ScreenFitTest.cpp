// The wizard on the screens of its users: how far the program lowers its scale so that the window with
// its frame fits the work area, and where the frame goes on it.
#include "ui/ScreenFit.h"

#include "ui/Layout.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <utility>

namespace duvelin {
namespace {

struct FitCase {
    const char* name;
    ScreenMetrics screen;
    double factor;
};

void PrintTo(const FitCase& c, std::ostream* out) {
    *out << c.name;
}

class FitScaleTest : public testing::TestWithParam<FitCase> {};

// The wizard's client area of 831 x 684 layout pixels; screens as Windows reports them, in device
// pixels, with a taskbar of 48 layout pixels where the work area is smaller than the screen.
TEST_P(FitScaleTest, LowersTheScaleJustEnough) {
    const FitCase& c = GetParam();
    EXPECT_EQ(FitScaleFactor(831, 684, c.screen), c.factor);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FitScaleTest,
    testing::Values(
        // Fits as it is: the scale stays.
        FitCase{"Dpi96On1366x768", {1366, 728, 96, 16, 39}, 1.0},
        FitCase{"Dpi96ExactlyTheRoom", {1024, 723, 96, 16, 39}, 1.0},
        // One pixel short: 684 x 0.999 would be 683.3 and Qt makes 684 of it.
        FitCase{"Dpi96OnePixelShort", {1024, 722, 96, 16, 39}, 0.998},
        // 125 % on a 1366 x 768 laptop screen: 855 pixels high at full scale, 661 are free.
        FitCase{"Dpi120On1366x768", {1366, 708, 120, 20, 47}, 0.773},
        // 150 % on 1920 x 1080 with its taskbar, and without one (1026 + 55 is one pixel too many).
        FitCase{"Dpi144On1920x1080", {1920, 1008, 144, 24, 55}, 0.928},
        FitCase{"Dpi144On1920x1080NoTaskbar", {1920, 1080, 144, 24, 55}, 0.999},
        // An upright screen: the width is what limits.
        FitCase{"Dpi192Upright", {1280, 2000, 192, 32, 70}, 0.750},
        // A small screen, and one too small for readable texts.
        FitCase{"Dpi96On640x480", {640, 480, 96, 16, 39}, 0.644},
        FitCase{"Dpi96On400x300", {400, 300, 96, 16, 39}, 0.5},
        // Metrics that cannot be right leave the scale alone.
        FitCase{"NoWorkArea", {0, 0, 120, 20, 47}, 1.0},
        FitCase{"FrameLargerThanScreen", {1366, 40, 120, 20, 47}, 1.0},
        FitCase{"NoDpi", {1366, 708, 0, 20, 47}, 1.0}),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST(CentredFramePositionTest, CentresTheFrameAndKeepsItsTopLeftOnTheWorkArea) {
    struct Case {
        QRect work;
        QSize frame;
        QPoint expected;
    };
    const Case cases[] = {
        // Fits: centred with its frame, not by its client area.
        {QRect(0, 0, 1366, 728), QSize(847, 723), QPoint(259, 2)},
        // Too high: the title bar stays on the screen, at the top of the work area.
        {QRect(0, 0, 1366, 728), QSize(1059, 902), QPoint(153, 0)},
        // A taskbar at the top, and one on the left with a frame wider than the work area.
        {QRect(0, 48, 1366, 720), QSize(847, 800), QPoint(259, 48)},
        {QRect(60, 0, 1306, 768), QSize(1400, 700), QPoint(60, 34)},
    };
    for (const Case& c : cases) {
        const QPoint position = CentredFramePosition(c.work, c.frame);
        EXPECT_EQ(std::make_pair(position.x(), position.y()), std::make_pair(c.expected.x(), c.expected.y()))
            << "work area " << c.work.x() << "," << c.work.y() << " " << c.work.width() << "x"
            << c.work.height() << ", frame " << c.frame.width() << "x" << c.frame.height();
    }
}

// A layout's places at the layout scale: each edge rounded to a whole pixel, so that two controls that
// touch in the layout still touch, and none overlaps the next by a pixel of rounding.
TEST(LayoutScaleTest, PlacesHaveTheirEdgesRoundedToWholePixels) {
    struct Case {
        double scale;
        Geometry place;
        QRect expected;
    };
    const Case cases[] = {
        {1.0, {310, 256, 75, 25}, QRect(310, 256, 75, 25)},
        // 387.5 to 481.25 across, 320 to 351.25 down.
        {1.25, {310, 256, 75, 25}, QRect(388, 320, 93, 31)},
        // The database window's log: its bottom at 292.5.
        {1.25, {16, 144, 368, 90}, QRect(20, 180, 460, 113)},
        // Two controls side by side at 12.5: the edge they share is one.
        {1.25, {0, 0, 10, 10}, QRect(0, 0, 13, 13)},
        {1.25, {10, 0, 10, 10}, QRect(13, 0, 12, 13)},
        {1.75, {520, 586, 256, 46}, QRect(910, 1026, 448, 80)},
        // Made smaller to fit a screen.
        {0.9, {16, 144, 368, 90}, QRect(14, 130, 332, 81)},
    };
    for (const Case& c : cases) {
        SetLayoutScale(c.scale);
        const QRect place = Scaled(c.place);
        EXPECT_EQ(place, c.expected) << "at " << c.scale << ": " << c.place.left << "," << c.place.top << " "
                                     << c.place.width << "x" << c.place.height;
    }
    SetLayoutScale(1.0);
}

} // namespace
} // namespace duvelin
