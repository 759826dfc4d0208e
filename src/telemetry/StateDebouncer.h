#pragma once

#include <optional>
#include <type_traits>

#include "model/Date.h"
#include "platform/Clock.h"

namespace velvane {

// Turns a raw verdict that may change every tick into a calm one: the verdict changes only after
// one and the same differing raw verdict has been seen on every update, without interruption, for
// 5 s when it is more severe or 10 s when it is less severe. Only the time between updates counts,
// not their number. `State` is an enumeration whose larger integer values are more severe; the
// case with value 0 is the starting verdict.
template <class State>
    requires std::is_enum_v<State>
class StateDebouncer {
public:
    static constexpr double escalationSeconds = 5.0;
    static constexpr double relaxationSeconds = 10.0;

    explicit StateDebouncer(const platform::Clock& clock) : clock_(&clock) {}

    // Takes this tick's raw verdict and returns the debounced one.
    State update(State raw) {
        const Date now = clock_->now();
        if (raw == currentState_) {
            hasCandidate_ = false;
            return currentState_;
        }
        if (!hasCandidate_ || candidate_.state != raw) {
            candidate_ = Candidate{raw, now};
            hasCandidate_ = true;
            return currentState_;
        }
        const double required = severity(currentState_) < severity(raw) ? escalationSeconds
                                                                         : relaxationSeconds;
        if (secondsBetween(candidate_.since, now) >= required) {
            currentState_ = raw;
            hasCandidate_ = false;
        }
        return currentState_;
    }

    State currentState() const { return currentState_; }
    // The differing raw verdict being timed and when it was first seen; both or neither present.
    std::optional<State> candidateState() const {
        return hasCandidate_ ? std::optional(candidate_.state) : std::nullopt;
    }
    std::optional<Date> candidateSince() const {
        return hasCandidate_ ? std::optional(candidate_.since) : std::nullopt;
    }

private:
    static auto severity(State state) { return static_cast<std::underlying_type_t<State>>(state); }

    struct Candidate {
        State state;
        Date since;
    };

    const platform::Clock* clock_;
    State currentState_ = static_cast<State>(0);
    // Plain fields rather than an optional: the candidate is meaningful only while hasCandidate_.
    bool hasCandidate_ = false;
    Candidate candidate_{currentState_, Date{}};
};

}  // namespace velvane
