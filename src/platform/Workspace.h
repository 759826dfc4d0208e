#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velvane::platform {

// The desktop's workspace as far as volumes go: it tells when a volume was mounted or unmounted,
// and unmounts and ejects the device a volume sits on.
class Workspace {
public:
    // Told the mount path of the volume; always on the main thread.
    using VolumeObserver = std::function<void(const std::string& path)>;

    virtual ~Workspace() = default;

    // The observer is called until the returned token is dropped.
    [[nodiscard]] std::shared_ptr<void> observeDidMount(VolumeObserver observer);
    [[nodiscard]] std::shared_ptr<void> observeDidUnmount(VolumeObserver observer);

    // Unmounts every file system of the device the volume mounted at `path` sits on, then ejects
    // the device (or powers it off). Blocks until the device is done, which may take long while
    // a slow stick is flushed: call it from a background queue. True when it is done; false when
    // the volume is unknown, in use or the system refuses.
    virtual bool unmountAndEjectDevice(const std::string& path) = 0;

protected:
    // Calls the observers of one kind; main thread.
    void postDidMount(const std::string& path);
    void postDidUnmount(const std::string& path);

private:
    struct Observers {
        std::map<int, VolumeObserver> byToken;
        int next = 0;
    };
    std::shared_ptr<void> observe(const std::shared_ptr<Observers>& observers, VolumeObserver observer);
    static void post(const std::shared_ptr<Observers>& observers, const std::string& path);

    std::shared_ptr<Observers> mountObservers_ = std::make_shared<Observers>();
    std::shared_ptr<Observers> unmountObservers_ = std::make_shared<Observers>();
};

// A workspace a test drives: it posts the notifications it is told to, and ejects by a rule the
// test sets (by default every eject succeeds). Ejects may come from any thread.
class InMemoryWorkspace final : public Workspace {
public:
    using EjectRule = std::function<bool(const std::string& path)>;

    void setEjectRule(EjectRule rule);
    // The paths asked to be ejected, in the order asked.
    std::vector<std::string> ejectRequests() const;

    bool unmountAndEjectDevice(const std::string& path) override;

    void mount(const std::string& path) { postDidMount(path); }
    void unmount(const std::string& path) { postDidUnmount(path); }

private:
    mutable std::mutex mutex_;
    EjectRule rule_;
    std::vector<std::string> requests_;
};

}  // namespace velvane::platform
