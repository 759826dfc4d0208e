/*
 * Follows notification requests through the desktop centre, from add() over the trigger delay to
 * the D-Bus call and the completion. A recording scheduler takes the place of the timer where a
 * test wants to fire the trigger itself, and a recording server on a private bus shows what was
 * sent. Answers arrive through the event loop, so the tests turn it until a condition holds and
 * only then look at the results. Tests without a bus cover delays, refusals and error reports; the
 * in-memory centre at the end answers within the call and needs no loop.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QUuid>
#include <chrono>
#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/FreedesktopNotificationCenter.h"
#include "support/desktop/PrivateSessionBus.h"
#include "support/ProcessEvents.h"
#include "support/desktop/RecordingNotificationServer.h"

namespace velvane::platform {
namespace {

using namespace std::chrono_literals;
using test::processEventsUntil;

// An absent hint is an invalid QVariant and turns into an empty string, so it fails the comparison
// with a readable message.
std::string text(const QVariant& value) { return value.toString().toStdString(); }

// Keeps what the centre asks to run later, so the test decides when the trigger fires.
struct RecordingScheduler {
    struct Scheduled {
        std::chrono::milliseconds delay;
        std::function<void()> deliver;
    };
    std::vector<Scheduled> scheduled;

    // The returned function keeps a pointer to this recorder. It must stay in place and outlive
    // the centre, which is why tests declare it before the centre.
    FreedesktopNotificationCenter::Scheduler scheduler() {
        return [this](std::chrono::milliseconds delay, std::function<void()> deliver) {
            scheduled.push_back({delay, std::move(deliver)});
        };
    }
};

// What an add completion received; the centre calls it on the test's (main) thread.
struct AddResult {
    // Tells "not answered yet" from "answered without an error", since error is empty in both
    // cases.
    bool called = false;
    std::optional<std::string> error;

    // Captures this, so the result must still exist when the centre answers; the tests wait for
    // called before it goes out of scope.
    NotificationCenter::AddCompletion completion() {
        return [this](std::optional<std::string> received) {
            called = true;
            error = std::move(received);
        };
    }
};

NotificationRequest sustainedLoadRequest() {
    return {makeNotificationIdentifier(), "CPU Sustained Load",
            "The processor has been pinned at maximum capacity for over 3 minutes.", true, 1.0,
            false};
}

// A connection to a bus that does not exist.
QDBusConnection missingBus() {
    // A failed connection is no exception in Qt: the object that comes back is simply not
    // connected, and the centre has to cope with it.
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/velvane/bus"),
                                         QStringLiteral("velvane-test-missing-bus"));
}

TEST(NotificationIdentifier, IsTheStringFormOfAFreshRandomUuid) {
    // The fixed 4 is the version of a random UUID and [89AB] its variant. regex_match covers the
    // whole string, so lower case letters or the braces that QUuid::toString() adds by default
    // would fail.
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    const std::string first = makeNotificationIdentifier();
    const std::string second = makeNotificationIdentifier();
    EXPECT_TRUE(std::regex_match(first, uuid)) << first;
    EXPECT_TRUE(std::regex_match(second, uuid)) << second;
    EXPECT_NE(first, second);
}

TEST(FreedesktopNotificationCenter, WaitsTheTriggerIntervalOnlyOnce) {
    struct Case {
        double interval;
        std::chrono::milliseconds delay;
    };
    // Seconds become milliseconds, 2.5 giving 2500. Negative and NaN intervals mean no delay. 1e12
    // s would be 1e15 ms, far past an int, and is held at the largest int, 2147483647 ms or about
    // 24.8 days.
    const std::vector<Case> cases = {
        {1.0, 1000ms},
        {2.5, 2500ms},
        {0, 0ms},
        {-5, 0ms},
        {std::numeric_limits<double>::quiet_NaN(), 0ms},
        {1e12, std::chrono::milliseconds(std::numeric_limits<int>::max())},
    };
    RecordingScheduler scheduler;
    // No bus is needed, because the delay is handed to the scheduler before anything is sent.
    FreedesktopNotificationCenter center(missingBus(), scheduler.scheduler());
    for (const auto& testCase : cases) {
        auto request = sustainedLoadRequest();
        request.triggerInterval = testCase.interval;
        center.add(request, {});
    }
    // The size must match exactly: one entry for each request. The loop below also relies on
    // requests being scheduled in the order they were added.
    ASSERT_TRUE(processEventsUntil([&] { return scheduler.scheduled.size() == cases.size(); }));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(scheduler.scheduled[i].delay, cases[i].delay) << "interval " << cases[i].interval;
    }
}

TEST(FreedesktopNotificationCenter, ARepeatingTriggerIsRefused) {
    RecordingScheduler scheduler;
    FreedesktopNotificationCenter center(missingBus(), scheduler.scheduler());
    auto request = sustainedLoadRequest();
    request.repeats = true;
    AddResult result;
    center.add(request, result.completion());
    // The refusal comes through the completion like any other error, and nothing may have reached
    // the scheduler by then.
    ASSERT_TRUE(processEventsUntil([&] { return result.called; }));
    EXPECT_TRUE(result.error);
    EXPECT_TRUE(scheduler.scheduled.empty());
}

TEST(FreedesktopNotificationCenter, WithoutABusEveryCallReportsWhy) {
    FreedesktopNotificationCenter center(missingBus());
    AddResult added;
    auto request = sustainedLoadRequest();
    // No recording scheduler here, so the real timer runs; a zero interval keeps the test from
    // waiting a second.
    request.triggerInterval = 0;
    center.add(request, added.completion());
    std::optional<AuthorizationStatus> status;
    center.getAuthorizationStatus([&](AuthorizationStatus answer) { status = answer; });
    std::optional<std::pair<bool, std::optional<std::string>>> authorization;
    center.requestAuthorization({.alert = true, .sound = true},
                                [&](bool granted, std::optional<std::string> error) {
                                    authorization = {granted, std::move(error)};
                                });
    // The three answers may come in any order, so the test waits for all of them together.
    ASSERT_TRUE(processEventsUntil([&] { return added.called && status && authorization; }));
    ASSERT_TRUE(added.error);
    EXPECT_FALSE(added.error->empty());
    // Without a bus nobody has refused anything, so the status is notDetermined and not denied.
    EXPECT_EQ(status, AuthorizationStatus::notDetermined);
    EXPECT_FALSE(authorization->first);
    // The ASSERT guards the dereference on the next line, as a missing error would otherwise be
    // read through an empty optional.
    ASSERT_TRUE(authorization->second);
    EXPECT_FALSE(authorization->second->empty());
}

class FreedesktopNotificationCenterOnABus : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the bodies may take a running
        // bus for granted.
        if (!bus.isRunning()) GTEST_SKIP() << "no private D-Bus session bus: " << bus.failure();
    }

    test::PrivateSessionBus bus;
};

TEST_F(FreedesktopNotificationCenterOnABus, DeliversTheRequestAfterItsTrigger) {
    struct Case {
        std::string name;
        std::string title;
        std::string body;
        bool defaultSound;
    };
    const std::vector<Case> cases = {
        {"with the default sound", "CPU Sustained Load",
         "The processor has been pinned at maximum capacity for over 3 minutes.", true},
        {"silent", "Storage Warning",
         "Your Mac has less than 20 GB of free space remaining.", false},
        {"non-ASCII text", "Größe ✓", "Noch 20 GB frei – bitte aufräumen.", true},
    };
    // Server and centre get a connection each, so the calls cross the bus as they would between
    // two programs.
    test::RecordingNotificationServer server(bus.connect());
    ASSERT_TRUE(server.isRegistered());
    RecordingScheduler scheduler;
    FreedesktopNotificationCenter center(bus.connect(), scheduler.scheduler());

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& testCase = cases[i];
        SCOPED_TRACE(testCase.name);
        NotificationRequest request{makeNotificationIdentifier(), testCase.title, testCase.body,
                                    testCase.defaultSound, 1.0, false};
        AddResult result;
        // The sampler adds its requests from its own worker thread.
        std::thread sampler([&] { center.add(request, result.completion()); });
        // Joined before the event loop turns again. add() must therefore return without help from
        // the main thread, or this would hang; it also means that the sampler no longer touches
        // request and result when the completion runs.
        sampler.join();

        // Scheduler and server live through all cases and keep adding up, hence i + 1 here and
        // index i for the current case.
        ASSERT_TRUE(processEventsUntil([&] { return scheduler.scheduled.size() == i + 1; }));
        EXPECT_EQ(scheduler.scheduled[i].delay, 1000ms);
        EXPECT_EQ(server.received().size(), i) << "nothing is shown before the trigger";
        // Scheduling alone is no success: the completion has to wait for the outcome of the
        // delivery.
        EXPECT_FALSE(result.called);

        scheduler.scheduled[i].deliver();
        ASSERT_TRUE(server.waitForNotifications(i + 1));
        // The server has the call before its reply is back at the centre, so the completion needs
        // a wait of its own.
        ASSERT_TRUE(processEventsUntil([&] { return result.called; }));
        EXPECT_EQ(result.error, std::nullopt);

        const auto& received = server.received()[i];
        EXPECT_EQ(received.summary.toStdString(), testCase.title);
        EXPECT_EQ(received.body.toStdString(), testCase.body);
        EXPECT_EQ(received.appName.toStdString(), "Velvane");
        // In the notification protocol 0 asks for a new notification instead of replacing one, and
        // the timeout of -1 below leaves the duration to the server.
        EXPECT_EQ(received.replacesId, 0u);
        EXPECT_EQ(received.appIcon.toStdString(), "velvane");
        EXPECT_TRUE(received.actions.isEmpty());
        EXPECT_EQ(received.expireTimeout, -1);
        EXPECT_EQ(text(received.hints.value("desktop-entry")), "velvane");
        // The two sound hints exclude each other. A silent request must say so with
        // suppress-sound, since leaving out the sound name would still let the server play its
        // own.
        if (testCase.defaultSound) {
            EXPECT_EQ(text(received.hints.value("sound-name")), "message-new-instant");
            EXPECT_FALSE(received.hints.contains("suppress-sound"));
        } else {
            EXPECT_FALSE(received.hints.contains("sound-name"));
            EXPECT_EQ(received.hints.value("suppress-sound"), QVariant(true));
        }
    }
}

TEST_F(FreedesktopNotificationCenterOnABus, TheStandardTimerFiresTheTrigger) {
    test::RecordingNotificationServer server(bus.connect());
    ASSERT_TRUE(server.isRegistered());
    // Built without a scheduler, so the centre uses its own timer and the request's interval of
    // one second really passes.
    FreedesktopNotificationCenter center(bus.connect());
    AddResult result;
    center.add(sustainedLoadRequest(), result.completion());
    ASSERT_TRUE(server.waitForNotifications(1));
    ASSERT_TRUE(processEventsUntil([&] { return result.called; }));
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_EQ(server.received()[0].summary.toStdString(), "CPU Sustained Load");
}

TEST_F(FreedesktopNotificationCenterOnABus, ErrorsReachTheCompletion) {
    struct Case {
        std::string name;
        bool serverRefuses;
        std::string errorContains;
    };
    // The row without a server comes first, so no earlier server can be holding the name. The
    // error then has to mention the service that was not found; in the second row it must carry
    // the server's own message.
    const std::vector<Case> cases = {
        {"no notification service on the bus", false, "org.freedesktop.Notifications"},
        {"the service refuses the call", true, "Too many notifications"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Optional, so that a row can go without a server, and declared inside the loop, so that
        // it ends with its row. It stands before the centre and is therefore destroyed after it.
        std::optional<test::RecordingNotificationServer> server;
        if (testCase.serverRefuses) {
            server.emplace(bus.connect());
            ASSERT_TRUE(server->isRegistered());
            server->refuseWith(QStringLiteral("org.freedesktop.Notifications.Error.Excess"),
                               QStringLiteral("Too many notifications"));
        }
        RecordingScheduler scheduler;
        FreedesktopNotificationCenter center(bus.connect(), scheduler.scheduler());
        AddResult result;
        center.add(sustainedLoadRequest(), result.completion());
        ASSERT_TRUE(processEventsUntil([&] { return scheduler.scheduled.size() == 1; }));
        // The delay is over only when the test says so; the call to the service, and with it the
        // error, starts here.
        scheduler.scheduled[0].deliver();
        ASSERT_TRUE(processEventsUntil([&] { return result.called; }));
        ASSERT_TRUE(result.error);
        EXPECT_NE(result.error->find(testCase.errorContains), std::string::npos) << *result.error;
    }
}

TEST_F(FreedesktopNotificationCenterOnABus, AuthorisationFollowsTheServiceBeingThere) {
    // The second round counts on the first server having given up its name when its optional was
    // destroyed. With the name still taken, the centre would report authorized again.
    for (bool serviceRuns : {true, false}) {
        SCOPED_TRACE(serviceRuns ? "service running" : "no service");
        std::optional<test::RecordingNotificationServer> server;
        if (serviceRuns) {
            server.emplace(bus.connect());
            ASSERT_TRUE(server->isRegistered());
        }
        FreedesktopNotificationCenter center(bus.connect());
        std::optional<AuthorizationStatus> status;
        center.getAuthorizationStatus([&](AuthorizationStatus answer) { status = answer; });
        std::optional<std::pair<bool, std::optional<std::string>>> authorization;
        center.requestAuthorization({.alert = true, .sound = true},
                                    [&](bool granted, std::optional<std::string> error) {
                                        authorization = {granted, std::move(error)};
                                    });
        ASSERT_TRUE(processEventsUntil([&] { return status && authorization; }));
        // There is no permission dialog to ask through: a service on the bus counts as consent,
        // its absence as undecided. The request gives an error exactly when it is not granted.
        EXPECT_EQ(status, serviceRuns ? AuthorizationStatus::authorized
                                      : AuthorizationStatus::notDetermined);
        EXPECT_EQ(authorization->first, serviceRuns);
        EXPECT_EQ(authorization->second.has_value(), !serviceRuns);
    }
}

TEST(InMemoryNotificationCenter, RecordsRequestsAndAnswersAsTold) {
    InMemoryNotificationCenter center;
    std::vector<std::optional<std::string>> errors;
    // Works without an event loop because the in-memory centre calls the completion before add()
    // returns.
    const auto record = [&](std::optional<std::string> error) { errors.push_back(error); };

    auto first = sustainedLoadRequest();
    center.add(first, record);
    // Stays set for later requests. A failing request is recorded all the same, which is why three
    // requests are expected below.
    center.setDeliveryError("The service is not running");
    auto second = sustainedLoadRequest();
    second.title = "Battery Warning";
    second.body = "Battery has dropped below 15%.";
    second.defaultSound = false;
    center.add(second, record);
    // An empty completion must be checked for before the call, as calling an empty std::function
    // throws. This request adds a third record but no third entry in errors.
    center.add(second, {});

    const auto requests = center.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].identifier, first.identifier);
    EXPECT_EQ(requests[0].title, "CPU Sustained Load");
    EXPECT_TRUE(requests[0].defaultSound);
    EXPECT_EQ(requests[0].triggerInterval, 1.0);
    EXPECT_FALSE(requests[0].repeats);
    EXPECT_EQ(requests[1].title, "Battery Warning");
    EXPECT_EQ(requests[1].body, "Battery has dropped below 15%.");
    EXPECT_FALSE(requests[1].defaultSound);
    EXPECT_EQ(errors, (std::vector<std::optional<std::string>>{
                          std::nullopt, std::string("The service is not running")}));
}

TEST(InMemoryNotificationCenter, AuthorisationAnswersMoveTheStatus) {
    struct Case {
        std::string name;
        bool granted;
        std::optional<std::string> error;
        AuthorizationStatus statusAfter;
    };
    // A refusal and a failure both come back as not granted, and the error alone tells them apart:
    // without one the status becomes denied, with one it stays notDetermined, so the question can
    // be asked again.
    const std::vector<Case> cases = {
        {"granted", true, std::nullopt, AuthorizationStatus::authorized},
        {"refused", false, std::nullopt, AuthorizationStatus::denied},
        {"failed", false, "no service", AuthorizationStatus::notDetermined},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new centre for each row; the status and the list of requests would otherwise carry
        // over and break the checks for notDetermined and for a single request.
        InMemoryNotificationCenter center;
        std::optional<AuthorizationStatus> before;
        center.getAuthorizationStatus([&](AuthorizationStatus status) { before = status; });
        EXPECT_EQ(before, AuthorizationStatus::notDetermined);

        // Sets only what the next request will be answered with; the status moves when
        // requestAuthorization() is called.
        center.setAuthorizationAnswer(testCase.granted, testCase.error);
        std::optional<std::pair<bool, std::optional<std::string>>> answer;
        center.requestAuthorization({.alert = true, .sound = true},
                                    [&](bool granted, std::optional<std::string> error) {
                                        answer = {granted, error};
                                    });
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->first, testCase.granted);
        EXPECT_EQ(answer->second, testCase.error);
        std::optional<AuthorizationStatus> after;
        center.getAuthorizationStatus([&](AuthorizationStatus status) { after = status; });
        EXPECT_EQ(after, testCase.statusAfter);
        const auto asked = center.authorizationRequests();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_TRUE(asked[0].alert);
        EXPECT_TRUE(asked[0].sound);
    }
}

}  // namespace
}  // namespace velvane::platform
