/*
 * Keeps each Notify call in order of arrival, then answers with an id or with the configured
 * error. Calls are delivered by the event loop that waitForNotifications() runs, so a test can
 * send and wait in one thread.
 */
#include "support/desktop/RecordingNotificationServer.h"

#include "support/ProcessEvents.h"

namespace velvane::test {
namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

}  // namespace

RecordingNotificationServer::RecordingNotificationServer(QDBusConnection bus)
    : bus_(std::move(bus)) {
    registered_ = bus_.registerObject(objectPath, this, QDBusConnection::ExportAllSlots) &&
                  bus_.registerService(serviceName);
}

RecordingNotificationServer::~RecordingNotificationServer() {
    bus_.unregisterService(serviceName);
    bus_.unregisterObject(objectPath);
}

bool RecordingNotificationServer::waitForNotifications(std::size_t count,
                                                       std::chrono::milliseconds limit) {
    // The count is a total since construction: with 2 already received, waiting for 2 returns at
    // once and the next one needs 3.
    return processEventsUntil([&] { return received_.size() >= count; }, limit);
}

void RecordingNotificationServer::refuseWith(const QString& errorName, const QString& message) {
    refusal_ = {errorName, message};
}

QStringList RecordingNotificationServer::GetCapabilities() {
    return {QStringLiteral("body"), QStringLiteral("sound")};
}

uint RecordingNotificationServer::Notify(const QString& app_name, uint replaces_id,
                                         const QString& app_icon, const QString& summary,
                                         const QString& body, const QStringList& actions,
                                         const QVariantMap& hints, int expire_timeout) {
    // Recorded before the refusal check, so refused calls can be waited for and inspected too.
    received_.push_back(
        {app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout});
    if (refusal_) {
        sendErrorReply(refusal_->first, refusal_->second);
        // The error has already been sent as the reply; this value only satisfies the signature.
        return 0;
    }
    // The size after the append serves as the id: the first call gets 1, and 0, which means
    // "replaces nothing" in the protocol, is never handed out.
    return static_cast<uint>(received_.size());
}

}  // namespace velvane::test
