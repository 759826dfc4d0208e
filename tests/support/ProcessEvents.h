#pragma once

#include <chrono>
#include <functional>

namespace velvane::test {

// Runs the calling thread's Qt events until `done` holds or `limit` has passed; returns whether
// `done` held. The limit only bounds a wait for something that should happen, it is never the
// thing a test checks.
bool processEventsUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace velvane::test
