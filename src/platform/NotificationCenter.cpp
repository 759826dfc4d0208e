/*
 * Answers each call from state set beforehand, with one mutex guarding both that state and the
 * recorded calls. A call copies its answer while it holds the lock and runs the completion after
 * releasing it, so a completion may call the centre again without deadlock. The getters return
 * copies, which stay valid while other threads add requests.
 */
#include "platform/NotificationCenter.h"

#include <QUuid>

namespace velvane::platform {

std::string makeNotificationIdentifier() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

void InMemoryNotificationCenter::add(NotificationRequest request, AddCompletion completion) {
    std::optional<std::string> error;
    {
        std::lock_guard lock(mutex_);
        // Recorded even when a delivery error is set, so requests() lists the failed ones too.
        requests_.push_back(std::move(request));
        error = deliveryError_;
    }
    if (completion) completion(std::move(error));
}

void InMemoryNotificationCenter::getAuthorizationStatus(StatusCompletion completion) {
    AuthorizationStatus status;
    {
        std::lock_guard lock(mutex_);
        status = status_;
    }
    if (completion) completion(status);
}

void InMemoryNotificationCenter::requestAuthorization(AuthorizationOptions options,
                                                      AuthorizationCompletion completion) {
    bool granted;
    std::optional<std::string> error;
    {
        std::lock_guard lock(mutex_);
        authorizationRequests_.push_back(options);
        granted = grants_;
        error = authorizationError_;
        // A grant wins over an error: with both set, the status becomes authorized and the
        // completion still receives the error.
        if (granted) {
            status_ = AuthorizationStatus::authorized;
        } else if (!error) {
            // A refusal with an error leaves the status as it was, for example notDetermined.
            status_ = AuthorizationStatus::denied;
        }
    }
    if (completion) completion(granted, std::move(error));
}

void InMemoryNotificationCenter::setDeliveryError(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    deliveryError_ = std::move(error);
}

void InMemoryNotificationCenter::setAuthorizationStatus(AuthorizationStatus status) {
    std::lock_guard lock(mutex_);
    status_ = status;
}

void InMemoryNotificationCenter::setAuthorizationAnswer(bool granted,
                                                        std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    grants_ = granted;
    authorizationError_ = std::move(error);
}

std::vector<NotificationRequest> InMemoryNotificationCenter::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<AuthorizationOptions> InMemoryNotificationCenter::authorizationRequests() const {
    std::lock_guard lock(mutex_);
    return authorizationRequests_;
}

}  // namespace velvane::platform
