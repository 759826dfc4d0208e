#include "platform/desktop/SessionLifetime.h"

#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace velvane::platform {

// Why a lock file held with flock, rather than a PID file or a well-known name on the session
// bus: the kernel releases a flock when its holder ends in any way (a crash and SIGKILL
// included), so no stale lock is ever left to judge; it needs no bus, which
// Velvane can run without and which does not outlive a restart of the bus daemon with its names;
// and nothing is written, so two starts at the same moment cannot both win.
SessionLock::SessionLock(const std::string& display) {
    // ":0" and ":0.0" are one X server, so one session.
    std::string server = display;
    if (const auto dot = server.rfind('.'); dot != std::string::npos && dot > server.rfind(':')) server.resize(dot);
    std::string name = "velvane-" + server + ".lock";
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) return;
    const QByteArray path = QFile::encodeName(folder + u'/' + QString::fromStdString(name));
    // Not inherited by the programs Velvane starts, which would otherwise keep the lock.
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        heldElsewhere_ = errno == EWOULDBLOCK;
        break;
    }
}

SessionLock::~SessionLock() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

constexpr std::array terminationSignals{SIGTERM, SIGINT, SIGHUP};
int signalPipe[2] = {-1, -1};

extern "C" void noteTerminationSignal(int number) {
    const int savedErrno = errno;
    const char byte = static_cast<char>(number);
    // The pipe does not block: a full pipe already holds a signal to handle.
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> end) : end_(std::move(end)) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        received_ = true;
        if (end_) end_();
    });
    struct sigaction action {};
    action.sa_handler = noteTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : terminationSignals) ::sigaction(number, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : terminationSignals) ::sigaction(number, &action, nullptr);
    notifier_.reset();
    for (int& end : signalPipe) {
        if (end >= 0) ::close(end);
        end = -1;
    }
}

}  // namespace velvane::platform
