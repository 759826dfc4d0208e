/*
 * Checks that frame clocks call their subscribers for frames that were asked for, and stop once
 * nobody asks. A request covers one frame, so a subscriber that wants more asks again from inside
 * its callback. The manual clock is moved by the test through advance and run, while the display
 * clock runs on a Qt event loop.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <vector>

#include "ui/FrameClock.h"

namespace velvane::ui {
namespace {

TEST(ManualFrameClock, RunsFramesOnlyWhileSomeoneAsks) {
    ManualFrameClock clock(5.0);
    std::vector<double> frames;
    int framesWanted = 3;
    auto subscription = clock.subscribe([&](double time) {
        frames.push_back(time);
        if (--framesWanted > 0) clock.requestFrame();
    });
    EXPECT_FALSE(clock.advance(1.0)) << "nothing asked for a frame";
    EXPECT_TRUE(frames.empty());
    clock.requestFrame();
    EXPECT_TRUE(clock.isRunning());
    // The clock starts at 5 and the unasked advance already took it to 6. Four steps of 0.25
    // follow: the first three deliver frames, and the fourth moves time to 7 unheard.
    EXPECT_EQ(clock.run(1.0, 0.25), 3);
    EXPECT_EQ(frames, (std::vector<double>{6.25, 6.5, 6.75}));
    EXPECT_FALSE(clock.isRunning());
    EXPECT_DOUBLE_EQ(clock.now(), 7.0);
}

TEST(ManualFrameClock, DroppedSubscriptionHearsNothing) {
    ManualFrameClock clock;
    int heard = 0;
    auto subscription = clock.subscribe([&](double) { ++heard; });
    clock.requestFrame();
    clock.advance(0.1);
    // Dropping the handle ends the subscription, so it must be kept for as long as frames are
    // wanted.
    subscription.reset();
    clock.requestFrame();
    clock.advance(0.1);
    EXPECT_EQ(heard, 1);
}

TEST(DisplayFrameClock, StopsWhenAFramePassesWithoutARequest) {
    DisplayFrameClock clock;
    EXPECT_GE(clock.framesPerSecond(), 1.0);
    EXPECT_FALSE(clock.isRunning());
    QEventLoop loop;
    std::vector<double> frames;
    auto subscription = clock.subscribe([&](double time) {
        frames.push_back(time);
        if (frames.size() == 1) clock.requestFrame();
        else QTimer::singleShot(0, &loop, &QEventLoop::quit);  // after the clock has decided
    });
    clock.requestFrame();
    EXPECT_TRUE(clock.isRunning());
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // only if frames never come
    loop.exec();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_LT(frames[0], frames[1]);
    EXPECT_FALSE(clock.isRunning());
}

}  // namespace
}  // namespace velvane::ui
