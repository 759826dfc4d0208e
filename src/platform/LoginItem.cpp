/*
 * Counts each attempt before it can fail, so a call that throws is still recorded and leaves the
 * status unchanged.
 */
#include "platform/LoginItem.h"

namespace velvane::platform {

void InMemoryLoginItemService::registerItem() {
    ++registerCalls_;
    if (!failure_.empty()) throw LoginItemError(failure_);
    status_ = LoginItemStatus::enabled;
}

void InMemoryLoginItemService::unregisterItem() {
    ++unregisterCalls_;
    if (!failure_.empty()) throw LoginItemError(failure_);
    status_ = LoginItemStatus::notRegistered;
}

}  // namespace velvane::platform
