/*
 * Finds the removable volumes, draws them as rows and ejects them, keeping the slow file system
 * work off the main queue. A scan or an eject runs on the background queue and hands its outcome
 * to the main queue, where the list state is changed and the view is drawn from it. ListServices
 * carries the state, the scan numbers and the queues, and queued blocks hold their own copy of it.
 * Rows and running ejects are matched by URL, which comes from the mount path, because row
 * identifiers change from scan to scan.
 */
#include "dashboard/storage/StorageDetailListView.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "dashboard/DashboardEnvironment.h"
#include "dashboard/NumberFormat.h"
#include "dashboard/gauges/DashboardColors.h"
#include "dashboard/gauges/QuilNeonBar.h"

namespace velvane::dashboard {

using namespace ui;
using T = StorageDetailListTexts;

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

constexpr double gigabyte = 1e9;
// A mount reported as gone is scanned again once the system has settled.
constexpr double rescanAfterUnmountSeconds = 0.5;

// The numbers of the scans: each scan is numbered when it is sent, and a result older than the
// one on screen is dropped, so a slow scan cannot bring back a volume a newer one no longer saw.
struct ScanBook {
    // The number of the latest scan sent. It is raised before use, so the first scan is number 1
    // and passes the check against the initial applied value of 0.
    int issued = 0;
    // The number of the latest result accepted. With 4 applied, a late result of scan 3 is
    // dropped, while scan 5 is taken even if 4 found the same volumes.
    int applied = 0;
};

// What the list's actions work with. The services outlive the view; the states may outlive it
// too (a block that runs after the view left changes nothing).
struct ListServices {
    State<StorageDetailListView::ListState> list;
    std::shared_ptr<ScanBook> scans;
    platform::Workspace* workspace;
    const platform::MountedVolumes* volumes;
    platform::DispatchQueue* background;
    platform::DispatchQueue* main;

    // Runs on the background queue and touches no state there: the number check and the list
    // update wait for the main queue, so they cannot interleave with the eject handlers that run
    // on it.
    void refreshExternalVolumes(int number) const {
        const auto found = StorageDetailListView::scanExternalVolumes(*volumes);
        // The block gets a copy of the services instead of this pointer, since it may run after
        // the object it was queued from is gone. The copy shares the same scan book.
        const ListServices self = *this;
        main->async([self, number, found] {
            if (number < self.scans->applied) return;
            // Recorded before the comparison below, so a scan that changes nothing still outdates
            // the older ones.
            self.scans->applied = number;
            // Starting from the current state keeps the ejecting URLs, so a row whose eject is
            // running still shows its spinner after a rescan.
            auto next = self.list.get();
            // Identifiers are part of the comparison and are fresh in each scan, so this holds in
            // practice only when both lists are empty; it spares a redraw then.
            if (next.externalVolumes == found) return;
            next.externalVolumes = found;
            self.list.set(std::move(next));
        });
    }
    void scheduleRefresh() const {
        const int number = ++scans->issued;
        const ListServices self = *this;
        background->async([self, number] { self.refreshExternalVolumes(number); });
    }
    void handleUnmount() const {
        const int number = ++scans->issued;
        const ListServices self = *this;
        background->asyncAfter(rescanAfterUnmountSeconds, [self, number] { self.refreshExternalVolumes(number); });
    }

    // Marks the URL as ejecting before the work is queued, so the row can show its spinner and
    // disable its button at once. One of the two result handlers takes the mark away again.
    void ejectVolume(const QUrl& url) const {
        auto next = list.get();
        next.ejectingURLs.insert(url);
        list.set(std::move(next));
        const ListServices self = *this;
        background->async([self, url] { self.performEject(url); });
    }
    void ejectAll() const {
        for (const ExternalVolume& volume : list.get().externalVolumes) ejectVolume(volume.url);
    }
    // Runs on the background queue because unmounting can take a while. Only the yes or no goes
    // back to the main queue, and either answer clears the ejecting mark.
    void performEject(const QUrl& url) const {
        const bool ejected = workspace->unmountAndEjectDevice(url.toLocalFile().toStdString());
        const ListServices self = *this;
        main->async([self, url, ejected] { ejected ? self.handleEjectSuccess(url) : self.handleEjectFailure(url); });
    }
    // Takes the row out at once instead of waiting for the delayed rescan. If a scan has already
    // removed it, nothing matches and only the mark is cleared.
    void handleEjectSuccess(const QUrl& url) const {
        auto next = list.get();
        next.ejectingURLs.erase(url);
        std::erase_if(next.externalVolumes, [&](const ExternalVolume& volume) { return volume.url == url; });
        list.set(std::move(next));
    }
    // The volume stays listed and its button becomes usable again; the spinner giving way to the
    // eject symbol is the only sign of the failure.
    void handleEjectFailure(const QUrl& url) const {
        auto next = list.get();
        next.ejectingURLs.erase(url);
        list.set(std::move(next));
    }
};

// Both forms fill the same 16 by 16 frame, so the button keeps its size when the spinner replaces
// the symbol.
View ejectButtonLabel(bool ejecting) {
    if (ejecting) return ProgressSpinner().controlSize(ControlSize::mini).frame(16, 16);
    return Image::system(text(T::ejectSymbol))
        .font(Font::system(11, Weight::bold))
        .foregroundStyle(ShapeStyle::primary)
        .frame(16, 16);
}

// A volume of 0.1 GB or less shows its name alone. That includes one whose capacity was not
// reported, since it is stored as 0.
View volumeDetails(const ExternalVolume& volume) {
    std::vector<View> details{Text(volume.name).font(Font::system(12, Weight::medium)).foregroundStyle(ShapeStyle::primary).lineLimit(1)};
    if (volume.totalGB > 0.1) {
        const QString capacity = StorageDetailListView::formatCapacity(volume.availableGB) + text(T::availableOf) +
                                 StorageDetailListView::formatCapacity(volume.totalGB);
        details.push_back(Text(capacity)
                              .font(Font::system(11, Weight::medium, FontDesign::monospaced).monospacedDigit())
                              .foregroundStyle(Color::primary.opacity(0.8)));
        // The used amount is held at 0 or above in case more is reported available than the total.
        // For 500 GB with 120 GB available the bar shows 380 of 500.
        details.push_back(View(QuilNeonBar{.value = std::max(0.0, volume.totalGB - volume.availableGB),
                                           .total = volume.totalGB,
                                           .color = StorageDetailListView::externalUsageColor(volume),
                                           .useSpring = false})
                              .frame({.height = 5}));
    }
    return VStack({.alignment = HorizontalAlignment::leading, .spacing = 6}, details);
}

View chip(View label) {
    return label.background(Color::primary.opacity(0.1)).clipShape(RoundedRectangle(6, CornerStyle::continuous));
}

}  // namespace

// Missing flags count against the volume: one that says neither internal nor ejectable is taken as
// internal and fixed, and left out. An internal volume that is ejectable is listed, and so is an
// external one that is not.
std::optional<ExternalVolume> StorageDetailListView::makeExternalVolume(const platform::MountedVolume& volume,
                                                                        const platform::MountedVolumes& volumes,
                                                                        double divisor) {
    // A mount can be reported while its path no longer exists; such an entry gives no row.
    if (!volumes.fileExists(volume.path)) return std::nullopt;
    if (!volume.values) return std::nullopt;
    const platform::VolumeResourceValues& values = *volume.values;
    if (values.isRootFileSystem.value_or(false)) return std::nullopt;
    // The root is also recognised by its path, for the case that the root flag was not reported.
    if (volume.path == "/") return std::nullopt;
    // macOS mounts its own system volumes below this path, and they must not be offered for
    // ejecting.
    if (volume.path.starts_with("/System/Volumes")) return std::nullopt;
    const bool internal = values.isInternal.value_or(true);
    const bool ejectable = values.isEjectable.value_or(false);
    if (internal && !ejectable) return std::nullopt;

    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(volume.path));
    ExternalVolume listed;
    listed.url = url;
    // Without a reported name the last part of the path serves, so "/Volumes/Backup" becomes
    // "Backup".
    listed.name = values.name ? QString::fromStdString(*values.name) : QFileInfo(url.toLocalFile()).fileName();
    // The byte count becomes a double before the division, which keeps the fraction: 1,500,000,000
    // bytes with a divisor of 1e9 give 1.5, not 1.
    listed.totalGB = static_cast<double>(values.totalCapacity.value_or(0)) / divisor;
    listed.availableGB = static_cast<double>(values.availableCapacity.value_or(0)) / divisor;
    return listed;
}

std::vector<ExternalVolume> StorageDetailListView::scanExternalVolumes(const platform::MountedVolumes& volumes) {
    std::vector<ExternalVolume> found;
    for (const platform::MountedVolume& volume : volumes.mountedVolumes().value_or(std::vector<platform::MountedVolume>{})) {
        if (auto listed = makeExternalVolume(volume, volumes, gigabyte)) found.push_back(std::move(*listed));
    }
    return found;
}

// 1023.5 gives "1023.50 GB" and 2048 gives "2.00 TB". A 1000 GB volume therefore still reads in GB
// here, while the capacity rows of StorageVolumeRow switch at 1000.
QString StorageDetailListView::formatCapacity(double gigabytes) {
    if (gigabytes >= 1024) return formatFixed(gigabytes / 1024, 2) + " TB";
    return formatFixed(gigabytes, 2) + " GB";
}

Color StorageDetailListView::externalUsageColor(const ExternalVolume& volume) {
    double used = volume.totalGB - volume.availableGB;
    // Written as a negated comparison so that a figure that is not a number becomes 0 too, along
    // with a negative one.
    if (!(used >= 0)) used = 0;
    // The division happens only above 1 GB, so a total of 0 is never a divisor. 380 used of 500
    // gives 0.76.
    const double fraction = volume.totalGB > 1 ? used / volume.totalGB : used;
    return capacityFillColor(fraction);
}

View StorageDetailListView::body(ComponentContext& context) const {
    const Environment& environment = context.environment();
    const ListServices services{.list = context.state(ListState{}),
                                .scans = context.state(std::make_shared<ScanBook>()).get(),
                                .workspace = &workspaceIn(environment),
                                .volumes = &mountedVolumesIn(environment),
                                .background = &userInitiatedQueueIn(environment),
                                .main = &context.mainQueue()};
    // The mount and unmount callbacks ignore the path they are given, since a full scan follows.
    // The returned pair owns both registrations, so they are held and released together.
    context.observe(services.workspace, [services](std::function<void()>, std::function<void()>) -> std::shared_ptr<void> {
        auto mounted = services.workspace->observeDidMount([services](const std::string&) { services.scheduleRefresh(); });
        auto unmounted = services.workspace->observeDidUnmount([services](const std::string&) { services.handleUnmount(); });
        return std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(std::move(mounted), std::move(unmounted));
    });

    const ListState& list = services.list.get();
    std::vector<View> content;
    if (list.externalVolumes.empty()) {
        content.push_back(Text(text(T::noVolumes))
                              .font(Font::system(12))
                              .foregroundStyle(ShapeStyle::secondary)
                              .padding(Edges::vertical, 8));
    } else {
        if (list.externalVolumes.size() >= 2) {
            const View label = HStack({.alignment = VerticalAlignment::center, .spacing = 4},
                                      {Image::system(text(T::ejectSymbol)).font(Font::system(10, Weight::bold)),
                                       Text(text(T::ejectAll)).font(Font::system(11, Weight::medium))})
                                   .foregroundStyle(ShapeStyle::primary)
                                   .padding(Edges::horizontal, 8)
                                   .padding(Edges::vertical, 4);
            // Locked while any eject is running, so that pressing it cannot queue a volume a
            // second time. A row's own button looks only at its own URL, which leaves the other
            // volumes free to be ejected meanwhile.
            const View ejectAllButton = chip(Button(label, [services] { services.ejectAll(); }).buttonStyle(ButtonStyle::plain))
                                            .disabled(!list.ejectingURLs.empty());
            content.push_back(HStack({.alignment = VerticalAlignment::center}, {Spacer(), ejectAllButton})
                                  .padding(Edges(Edge::bottom), 4));
        }
        content.push_back(ForEach(
            list.externalVolumes, [](const ExternalVolume& volume) { return volume.id.toString(QUuid::WithoutBraces).toStdString(); },
            [&](const ExternalVolume& volume) {
                const bool ejecting = list.ejectingURLs.contains(volume.url);
                // The action may run long after this pass, so it captures a copy of the URL and
                // not the reference to the row's volume.
                const QUrl url = volume.url;
                const View ejectButton =
                    chip(Button(ejectButtonLabel(ejecting).padding(5), [services, url] { services.ejectVolume(url); })
                             .buttonStyle(ButtonStyle::plain))
                        .disabled(ejecting);
                return HStack({.alignment = VerticalAlignment::center, .spacing = 12},
                              {Image::system(text(T::driveSymbol))
                                   .font(Font::system(16))
                                   .foregroundStyle(ShapeStyle::primary)
                                   .frame({.width = 20}),
                               volumeDetails(volume), Spacer(), ejectButton})
                    .padding(Edges::vertical, 6);
            }));
    }
    // The observers report only changes, so volumes that are already mounted are found by this
    // first scan. Until its result arrives the list is empty and the "no volumes" text is shown.
    return VStack({.alignment = HorizontalAlignment::center, .spacing = 0}, content).onAppear([services] {
        services.scheduleRefresh();
    });
}

}  // namespace velvane::dashboard
