/*
 * Sends notifications to the desktop's notification service over D-Bus without blocking the
 * caller. The public methods queue their work to the thread this object lives in, so their
 * completions run there, after the method has returned. A request passes through the scheduler's
 * delay to deliver(), while both authorization methods use probe(); the two paths meet in call(),
 * which reports success as an empty optional and failure as a text.
 */
#include "platform/desktop/FreedesktopNotificationCenter.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QThread>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>
#include <limits>

namespace velvane::platform {
namespace {

const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// Falls back from the message to the error's name and then to a fixed text, so a failure never
// reports an empty string.
std::string describe(const QDBusError& error) {
    if (!error.message().isEmpty()) return error.message().toStdString();
    if (!error.name().isEmpty()) return error.name().toStdString();
    return "The D-Bus bus is not available";
}

// A trigger interval as a timer delay: nothing negative or undefined, nothing a timer cannot hold.
std::chrono::milliseconds delayOf(double seconds) {
    // Written as a negation so that NaN, which compares false with everything, also gives zero.
    if (!(seconds > 0)) return std::chrono::milliseconds(0);
    const double longest = std::numeric_limits<int>::max();
    // Capped before the cast, because converting a double that is out of range is undefined. 1.5
    // seconds gives 1500 ms; anything above about 24.8 days is cut to the largest int.
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(seconds * 1000.0, longest)));
}

}  // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(QDBusConnection bus,
                                                             Scheduler scheduler)
    : bus_(std::move(bus)), scheduler_(std::move(scheduler)) {
    if (!scheduler_) {
        scheduler_ = [this](std::chrono::milliseconds delay, std::function<void()> deliver) {
            // With this object as its context, the timer fires in this object's thread and is
            // dropped if the object is destroyed first.
            QTimer::singleShot(delay, this, std::move(deliver));
        };
    }
    // First used from a worker thread, the centre would wait for that thread's event loop.
    if (auto* app = QCoreApplication::instance(); app && thread() != app->thread()) {
        // An object can be moved only from the thread it lives in, which during construction is
        // the current one. Without an application object it stays where it was made.
        moveToThread(app->thread());
    }
}

void FreedesktopNotificationCenter::add(NotificationRequest request, AddCompletion completion) {
    QMetaObject::invokeMethod(
        this,
        [this, request = std::move(request), completion = std::move(completion)] {
            // Refused before scheduling, so the caller hears of it without waiting for the trigger
            // interval.
            if (request.repeats) {
                if (completion) completion("Repeating notifications are not supported");
                return;
            }
            // The completion travels with the request and runs after the service has answered: an
            // interval of 5 delays it by at least five seconds.
            scheduler_(delayOf(request.triggerInterval),
                       [this, request, completion] { deliver(request, completion); });
        },
        Qt::QueuedConnection);
}

void FreedesktopNotificationCenter::getAuthorizationStatus(StatusCompletion completion) {
    QMetaObject::invokeMethod(
        this,
        [this, completion = std::move(completion)] {
            probe([completion](std::optional<std::string> error) {
                if (completion) {
                    // A failed probe says that the service could not be asked, not that the user
                    // refused, so it is not reported as a denial.
                    completion(error ? AuthorizationStatus::notDetermined
                                     : AuthorizationStatus::authorized);
                }
            });
        },
        Qt::QueuedConnection);
}

void FreedesktopNotificationCenter::requestAuthorization(AuthorizationOptions,
                                                         AuthorizationCompletion completion) {
    QMetaObject::invokeMethod(
        this,
        [this, completion = std::move(completion)] {
            probe([completion](std::optional<std::string> error) {
                // The flag is right whichever argument is evaluated first: an optional that has
                // been moved from still counts as holding a value.
                if (completion) completion(!error, std::move(error));
            });
        },
        Qt::QueuedConnection);
}

void FreedesktopNotificationCenter::deliver(const NotificationRequest& request,
                                            const AddCompletion& completion) {
    QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromLatin1(desktopEntry)}};
    // One of the two sound hints is sent in either case, so silence is asked for outright and not
    // left to the service's default.
    if (request.defaultSound) {
        hints.insert(QStringLiteral("sound-name"), QString::fromLatin1(defaultSoundName));
    } else {
        hints.insert(QStringLiteral("suppress-sound"), true);
    }
    // Order and types must match the signature of Notify: the 0u is unsigned because D-Bus tells
    // signed and unsigned integers apart.
    const QVariantList arguments{
        QString::fromLatin1(applicationName),
        0u,  // replaces no earlier notification
        QString::fromLatin1(desktopEntry),
        QString::fromStdString(request.title),
        QString::fromStdString(request.body),
        QStringList(),  // no actions
        hints,
        -1,  // the service's own display time
    };
    call(QStringLiteral("Notify"), arguments, [completion](std::optional<std::string> error) {
        if (completion) completion(std::move(error));
    });
}

void FreedesktopNotificationCenter::probe(
    std::function<void(std::optional<std::string> error)> answer) {
    // Chosen because it shows nothing to the user. The list it returns is ignored; that an answer
    // came is enough.
    call(QStringLiteral("GetCapabilities"), {}, std::move(answer));
}

void FreedesktopNotificationCenter::call(
    const QString& method, const QVariantList& arguments,
    std::function<void(std::optional<std::string> error)> answer) {
    if (!bus_.isConnected()) {
        // Here the answer runs before call() returns, while on a live bus it comes later from the
        // event loop.
        answer(describe(bus_.lastError()));
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(notificationsService, notificationsPath,
                                                          notificationsService, method);
    message.setArguments(arguments);
    // The centre is the watcher's parent, so a call still pending when the centre is destroyed
    // goes with it, unanswered.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [answer = std::move(answer)](QDBusPendingCallWatcher* finished) {
                // Deleted later, not now, because the watcher is still emitting this signal and
                // its error is read below.
                finished->deleteLater();
                if (finished->isError()) {
                    answer(describe(finished->error()));
                } else {
                    answer(std::nullopt);
                }
            });
}

// The first call may come from any thread: the language initialises the static once, and the
// constructor moves the object to the application's thread.
NotificationCenter& sessionBusNotificationCenter() {
    // Left alive at exit: its bus connection must not be torn down after the application's.
    static auto* center = new FreedesktopNotificationCenter(QDBusConnection::sessionBus());
    return *center;
}

}  // namespace velvane::platform
