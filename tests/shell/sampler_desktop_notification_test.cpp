#include "telemetry/PerformanceSampler.h"

#include "platform/desktop/FreedesktopNotificationCenter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include <QTemporaryFile>
#include <unistd.h>

#include "telemetry/SamplerHarness.h"
#include "support/desktop/PrivateSessionBus.h"
#include "support/ProcessEvents.h"
#include "support/desktop/RecordingNotificationServer.h"

// A rule of the sampler, ticking on its own worker thread, posts through the desktop notification
// service on a private session bus, and the service receives the title and body.

namespace velvane {
namespace {

// Sends this process's standard error to a file for as long as it lives, and reads what has
// arrived so far, so a test can wait for a line printed from another thread.
class StandardErrorCapture {
public:
    StandardErrorCapture() {
        file_.open();
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(file_.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture() {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    std::string text() const {
        std::ifstream in(file_.fileName().toStdString());
        std::stringstream contents;
        contents << in.rdbuf();
        return contents.str();
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};

class SamplerOnASessionBus : public testing::Test {
protected:
    void SetUp() override {
        if (!bus.isRunning()) GTEST_SKIP() << "no private D-Bus session bus: " << bus.failure();
        server.emplace(bus.connect());
        ASSERT_TRUE(server->isRegistered());
        center.emplace(bus.connect());
        h.preferences.setStorageAlertEnabled(true);
        h.preferences.setStorageAlertThresholdGB(20);
        h.setBootVolume(12.5);
        sampler = PerformanceSampler::make(
            {h.machine(), h.clock, worker, h.mainQueue, h.preferences, *center});
    }

    void TearDown() override {
        sampler.reset();
        h.sampler.reset();
    }

    // One full tick on the worker, then its main-queue blocks on this thread.
    void fullTick() {
        sampler->isUIVisible.set(true);
        std::promise<void> done;
        worker.async([&] { done.set_value(); });
        done.get_future().wait();
        h.mainQueue.drain();
    }

    test::PrivateSessionBus bus;
    std::optional<test::RecordingNotificationServer> server;
    std::optional<platform::FreedesktopNotificationCenter> center;
    test::SamplerHarness h;
    platform::SerialQueue worker{"Velvane.sampler"};
    std::shared_ptr<PerformanceSampler> sampler;
};

TEST_F(SamplerOnASessionBus, LowStorageWarningReachesTheNotificationService) {
    h.passTimeBetweenTicks(60);  // past the launch grace period
    fullTick();                  // the first full tick judges nothing
    h.passTimeBetweenTicks(1);
    fullTick();                  // judges the first snapshot: 12.5 GB free
    ASSERT_TRUE(server->waitForNotifications(1));
    const auto& received = server->received()[0];
    EXPECT_EQ(received.summary.toStdString(), "Storage Warning");
    EXPECT_EQ(received.body.toStdString(), "Your Mac has less than 20 GB of free space remaining.");
    EXPECT_EQ(received.hints.value("sound-name").toString().toStdString(), "message-new-instant");
}

TEST_F(SamplerOnASessionBus, RefusedNotificationPrintsTheFailureLine) {
    server->refuseWith("org.freedesktop.Notifications.Error.Busy", "The desk is busy");
    StandardErrorCapture output;
    h.passTimeBetweenTicks(60);
    fullTick();
    h.passTimeBetweenTicks(1);
    fullTick();
    // The service's answer comes back through the main thread's event loop.
    const std::string expected = "Velvane: Failed to deliver notification - The desk is busy\n";
    EXPECT_TRUE(test::processEventsUntil([&] { return output.text() == expected; }))
        << "printed: " << output.text();
    EXPECT_EQ(server->received().size(), 1u);
}

}  // namespace
}  // namespace velvane
