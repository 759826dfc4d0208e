/*
 * Fades views by interpolating their alpha between a captured start and a target, with a
 * completion for each group. A context has the caller fill an AnimationGroup, then drives it
 * through setProgress from 0 to 1. The in-memory context moves only when advance is called and
 * runs completions before advance returns, while the Qt context follows a QVariantAnimation and
 * queues them on the event loop.
 */
#include "platform/desktop/AnimationContext.h"

#include <QCoreApplication>
#include <QVariantAnimation>

#include <algorithm>

namespace velvane::platform {

void AnimationGroup::animateAlphaValue(DesktopView& view, double alpha) {
    // The starting alpha is read now, so a later change to the view does not shift the path of the
    // fade.
    alphaAnimations_.push_back({view.weak_from_this(), view.alphaValue(), alpha});
}

void AnimationGroup::setProgress(double progress) {
    progress = std::clamp(progress, 0.0, 1.0);
    for (const auto& animation : alphaAnimations_) {
        if (auto view = animation.view.lock()) {
            // From 0.2 to 1.0 at progress 0.5 this gives 0.2 + 0.8 * 0.5 = 0.6.
            view->setAlphaValue(animation.from + (animation.to - animation.from) * progress);
        }
    }
}

void InMemoryAnimationContext::runAnimationGroup(double duration,
                                                 const std::function<void(AnimationGroup&)>& changes,
                                                 std::function<void()> completion) {
    auto group = std::make_unique<AnimationGroup>(duration);
    changes(*group);
    startedDurations_.push_back(duration);
    running_.push_back({std::move(group), std::move(completion)});
}

void InMemoryAnimationContext::advance(double seconds) {
    // The list is emptied first, so unfinished groups can be put back in order without disturbing
    // the loop.
    std::vector<Running> running = std::move(running_);
    running_.clear();
    std::vector<std::function<void()>> completions;
    for (auto& entry : running) {
        entry.elapsed += seconds;
        const double duration = entry.group->duration();
        const bool done = entry.elapsed >= duration;
        // A group of 0.4 seconds that has run 0.1 stands at 0.25. The test on duration keeps a
        // group of no length from dividing by zero.
        entry.group->setProgress(done || duration <= 0 ? 1.0 : entry.elapsed / duration);
        if (done) {
            if (entry.completion) completions.push_back(std::move(entry.completion));
        } else {
            running_.push_back(std::move(entry));
        }
    }
    // Groups started by these completions join running_ after the ones still going.
    for (auto& completion : completions) completion();
}

void InMemoryAnimationContext::finishAll() {
    while (!running_.empty()) {
        double longest = 0;
        for (const auto& entry : running_) longest = std::max(longest, entry.group->duration() - entry.elapsed);
        // The longest remaining time ends the current groups in one step; the loop goes round
        // again for groups their completions started.
        advance(longest);
    }
}

std::vector<double> InMemoryAnimationContext::runningDurations() const {
    std::vector<double> durations;
    for (const auto& entry : running_) durations.push_back(entry.group->duration());
    return durations;
}

void QtAnimationContext::runAnimationGroup(double duration,
                                           const std::function<void(AnimationGroup&)>& changes,
                                           std::function<void()> completion) {
    auto group = std::make_shared<AnimationGroup>(duration);
    changes(*group);
    auto* animation = new QVariantAnimation(QCoreApplication::instance());
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Qt counts whole milliseconds, so 0.25 becomes 250 and a fraction of a millisecond is
    // dropped. A negative duration becomes 0.
    animation->setDuration(std::max(0, static_cast<int>(duration * 1000)));
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation,
                     [group](const QVariant& progress) { group->setProgress(progress.toDouble()); });
    // The lambdas share ownership of the group, which keeps it alive after this function returns
    // and until the animation is destroyed.
    QObject::connect(animation, &QVariantAnimation::finished, animation,
                     [group, animation, completion = std::move(completion)] {
                         group->setProgress(1.0);
                         // The completion runs on a later turn, also after a group of no length.
                         if (completion) {
                             QMetaObject::invokeMethod(QCoreApplication::instance(), completion,
                                                       Qt::QueuedConnection);
                         }
                         // Deletion is deferred because the animation is still emitting this
                         // signal.
                         animation->deleteLater();
                     });
    animation->start();
}

}  // namespace velvane::platform
