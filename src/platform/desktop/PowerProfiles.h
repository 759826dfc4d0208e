#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

#include "platform/Machine.h"
#include "platform/ProcessInfo.h"

namespace velvane::platform {

// The desktop's power profile as the power profiles service publishes it on the system bus
// ("ActiveProfile": "power-saver", "balanced" or "performance"), under either of its two names.
// It is read without waiting for the answer and then followed on the service's
// PropertiesChanged signal; a service that leaves the bus no longer counts, one that comes is
// read again. Made and answered on the main thread; read from any thread.
class PowerProfiles final : public QObject {
    Q_OBJECT

public:
    // The service on the system bus, asked on first use (from any thread: the object lives on
    // the application's thread).
    static PowerProfiles& shared();

    explicit PowerProfiles(QDBusConnection bus);

    // Whether the "power-saver" profile is active; absent until a service has answered, and on
    // a machine without one.
    std::optional<bool> isPowerSaverActive() const;

    struct Service {
        const char* name;
        const char* path;
        const char* interface;
    };
    // The current name first, then the one older desktops have.
    static constexpr std::array<Service, 2> services{{
        {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles",
         "org.freedesktop.UPower.PowerProfiles"},
        {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles"},
    }};
    static constexpr const char* activeProfileProperty = "ActiveProfile";
    static constexpr const char* powerSaverProfile = "power-saver";

signals:
    // The active profile changed, or a service came or went.
    void changed();

public slots:
    // The services' signal; D-Bus delivers only to public slots.
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    enum Profile : int { unknown, powerSaver, other };
    void start();
    void read(std::size_t service);
    void adopt(std::size_t service, Profile profile);

    QDBusConnection bus_;
    std::array<std::atomic<int>, services.size()> profiles_{};
};

// A machine's process information with Low Power Mode taken from the desktop's power profile
// where a service publishes one, else from the machine itself.
class PowerProfilesProcessInfo final : public ProcessInfo {
public:
    PowerProfilesProcessInfo(const ProcessInfo& machine, const PowerProfiles& profiles)
        : machine_(machine), profiles_(profiles) {}

    std::uint64_t physicalMemory() const override { return machine_.physicalMemory(); }
    std::uint64_t thermalState() const override { return machine_.thermalState(); }
    double systemUptime() const override { return machine_.systemUptime(); }
    bool isLowPowerModeEnabled() const override {
        return profiles_.isPowerSaverActive().value_or(machine_.isLowPowerModeEnabled());
    }

private:
    const ProcessInfo& machine_;
    const PowerProfiles& profiles_;
};

// The machine `base` gives, with Low Power Mode read as the desktop sets it; made on first use
// and kept for the life of the process: `withPowerProfiles<linuxMachine>` is this machine.
template <const Machine& (*base)()>
const Machine& withPowerProfiles() {
    struct Parts {
        PowerProfilesProcessInfo processInfo{base().processInfo, PowerProfiles::shared()};
        Machine machine{base().hostStatistics, base().sysctl,         processInfo,
                        base().registry,       base().mountedVolumes, base().clock};
    };
    // Never destroyed, as the machine it wraps.
    static const Parts* const parts = new Parts();
    return parts->machine;
}

}  // namespace velvane::platform
