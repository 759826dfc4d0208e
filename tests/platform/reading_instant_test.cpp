#include "platform/ReadingInstant.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "platform/linux/LinuxHostStatistics.h"
#include "platform/linux/LinuxProcessInfo.h"
#include "platform/linux/LinuxSysctl.h"
#include "support/FixtureTree.h"

namespace velvane::platform {
namespace {

TEST(ReadingInstant, KeepsReadsUntilTheOutermostInstantEnds) {
    EXPECT_FALSE(ReadingInstant::isOpen());
    ReadingInstant::remember("/proc/stat", 4096, std::string("outside"));
    EXPECT_EQ(ReadingInstant::recall("/proc/stat", 4096), nullptr) << "nothing is kept outside";
    {
        ReadingInstant outer;
        EXPECT_TRUE(ReadingInstant::isOpen());
        EXPECT_EQ(ReadingInstant::recall("/proc/stat", 4096), nullptr);
        ReadingInstant::remember("/proc/stat", 4096, std::string("cpu 1 2 3 4"));
        ReadingInstant::remember("/proc/missing", 4096, std::nullopt);
        {
            // A nested instant joins the open one: it sees what the outer one kept, and its end
            // clears nothing.
            ReadingInstant inner;
            const auto* stat = ReadingInstant::recall("/proc/stat", 4096);
            ASSERT_NE(stat, nullptr);
            EXPECT_EQ(*stat, std::optional<std::string>("cpu 1 2 3 4"));
            // Two levels of absence: a null pointer means the file was not read in this instant,
            // while a pointer to nullopt means it was read and the read failed.
            const auto* missing = ReadingInstant::recall("/proc/missing", 4096);
            ASSERT_NE(missing, nullptr) << "a failed read is kept too";
            EXPECT_EQ(*missing, std::nullopt);
            EXPECT_EQ(ReadingInstant::recall("/proc/stat", 64), nullptr) << "another limit is another read";
        }
        EXPECT_NE(ReadingInstant::recall("/proc/stat", 4096), nullptr) << "the inner end is not the end";
    }
    EXPECT_FALSE(ReadingInstant::isOpen());
    ReadingInstant next;
    EXPECT_EQ(ReadingInstant::recall("/proc/stat", 4096), nullptr) << "a new instant starts empty";
}

TEST(ReadingInstant, BelongsToItsThread) {
    ReadingInstant instant;
    ReadingInstant::remember("/proc/meminfo", 4096, std::string("MemTotal: 1 kB"));
    // Both flags start as true, so the expectations fail unless the worker really sets them to
    // false.
    bool openElsewhere = true;
    bool recalledElsewhere = true;
    std::thread([&] {
        openElsewhere = ReadingInstant::isOpen();
        recalledElsewhere = ReadingInstant::recall("/proc/meminfo", 4096) != nullptr;
    }).join();
    EXPECT_FALSE(openElsewhere);
    EXPECT_FALSE(recalledElsewhere);
}

// Four stand-ins take their figures from /proc/meminfo. Within one instant they all describe the
// file as the first of them read it, even when the kernel rewrites it in between; the instant
// after sees the new figures.
TEST(ReadingInstant, StandInsReadingOneFileDescribeOneMoment) {
    test::FixtureTree tree("laptop");
    const LinuxProcessInfo process(tree.root());
    const LinuxSysctl sysctl(tree.root(), "x86_64");
    const LinuxHostStatistics host(tree.root());
    // These baseline figures are read before the instant opens, from the fixture as it stands. The
    // pressure level must be 1 here so that the 4 expected later is a visible change.
    const auto swapBefore = sysctl.swapUsage();
    const auto pressureBefore = sysctl.integer("kern.memorystatus_vm_pressure_level");
    const auto statisticsBefore = host.vmStatistics();
    ASSERT_TRUE(swapBefore && pressureBefore && statisticsBefore);
    ASSERT_EQ(*pressureBefore, 1);

    // Nearly all memory taken and all swap in use: every figure read from it differs.
    const auto rewriteMemInfo = [&] {
        tree.write("/proc/meminfo",
                   "MemTotal: 16047320 kB\nMemFree: 10240 kB\nMemAvailable: 20480 kB\n"
                   "AnonPages: 15000000 kB\nSwapTotal: 8388604 kB\nSwapFree: 0 kB\n");
    };
    {
        // The instant needs a name to last until the closing brace; an unnamed temporary would end
        // with its own statement.
        const ReadingInstant tick;
        // This read has to come before the rewrite, since it is the one that stores the old text
        // for the others. 16047320 kB is 16432455680 bytes. MemTotal is the same in the new text.
        EXPECT_EQ(process.physicalMemory(), std::uint64_t{16047320} * 1024);
        rewriteMemInfo();
        const auto swap = sysctl.swapUsage();
        ASSERT_TRUE(swap);
        EXPECT_EQ(swap->used, swapBefore->used);
        EXPECT_EQ(sysctl.integer("kern.memorystatus_vm_pressure_level"), pressureBefore);
        EXPECT_EQ(host.vmStatistics(), statisticsBefore);
    }
    const ReadingInstant nextTick;
    const auto swap = sysctl.swapUsage();
    ASSERT_TRUE(swap);
    // Used swap is total less free: 8388604 kB less 0 kB, in bytes.
    EXPECT_EQ(swap->used, std::uint64_t{8388604} * 1024);
    EXPECT_EQ(sysctl.integer("kern.memorystatus_vm_pressure_level"), 4);
    const auto statistics = host.vmStatistics();
    ASSERT_TRUE(statistics);
    // Free memory is counted in pages: 10240 kB is 10485760 bytes, which makes 2560 pages where a
    // page is 4096 bytes.
    EXPECT_EQ(statistics->freeCount, std::uint64_t{10240} * 1024 / host.kernelPageSize());
}

}  // namespace
}  // namespace velvane::platform
