#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace velvane::test {

// Guards code that must not wait for a FIFO's writer: while it lives, once `patience` has passed
// it keeps opening the FIFO for writing, which lets a reader stuck in open() (or in read()) go on
// to the end of the file, so that a test of a reader that does wait fails instead of hanging.
class FifoWatchdog {
public:
    explicit FifoWatchdog(std::string fifo, std::chrono::seconds patience = std::chrono::seconds(10))
        : fifo_(std::move(fifo)), thread_([this, patience] {
              const auto deadline = std::chrono::steady_clock::now() + patience;
              while (!done_) {
                  if (std::chrono::steady_clock::now() > deadline) {
                      const int writer = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                      if (writer >= 0) {
                          ::close(writer);
                          hadToLetGo_ = true;
                      }
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          }) {}
    ~FifoWatchdog() {
        done_ = true;
        thread_.join();
    }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    // Whether a reader was found waiting for a writer.
    bool hadToLetGo() const { return hadToLetGo_; }

private:
    std::string fifo_;
    std::atomic<bool> done_{false};
    std::atomic<bool> hadToLetGo_{false};
    std::thread thread_;
};

}  // namespace velvane::test
