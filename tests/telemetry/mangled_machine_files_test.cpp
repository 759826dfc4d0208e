// Every file of every fixture machine, mangled in each of the ways a kernel file, a cut-off read
// or a hostile tree can present it, read through all the readers: nothing may crash or throw,
// and every figure stays in its range.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <random>

#include "platform/linux/LinuxMachine.h"
#include "platform/linux/SystemFiles.h"
#include "support/FifoWatchdog.h"
#include "support/FixtureTree.h"
#include "support/MachineReadings.h"
#include "telemetry/SamplerReaders.h"

namespace velvane {
namespace {

// apply gets the untouched text and a generator shared by the whole test. What a random mangling
// produces therefore depends on all draws before it, and a new mangling that draws numbers changes
// the garbage of those that follow.
struct Mangling {
    const char* name;
    std::function<std::string(const std::string& original, std::mt19937& random)> apply;
};

// Works digit by digit, not number by number, so a number grows with its length: under "huge
// numbers" even "42" becomes two runs of nines in a row, more than 64 bits can hold, and under
// "zeros" it becomes "00".
std::string replaceDigits(const std::string& text, const std::string& with) {
    std::string result;
    for (char c : text) {
        if (c >= '0' && c <= '9') result += with;
        else result += c;
    }
    return result;
}

// Built on the first call and then shared by every test that asks for it. The last entry leaves
// the original text in front and appends 3 << 20 sevens, 3 MiB without a line break.
const std::vector<Mangling>& manglings() {
    static const std::vector<Mangling> all = {
        {"empty", [](const std::string&, std::mt19937&) { return std::string(); }},
        {"first byte", [](const std::string& text, std::mt19937&) { return text.substr(0, 1); }},
        {"cut in half", [](const std::string& text, std::mt19937&) { return text.substr(0, text.size() / 2); }},
        {"cut before the end", [](const std::string& text, std::mt19937&) {
             // For an empty text size() - 1 would wrap round to the largest size_t, hence the
             // separate 0. A file that ends in a line break loses just that break.
             return text.substr(0, text.empty() ? 0 : text.size() - 1); }},
        {"random bytes", [](const std::string& text, std::mt19937& random) {
             // At least 64 bytes, so that an empty or one-byte file turns into real garbage too.
             // Any byte value can occur, NUL included.
             std::string garbage(std::max<std::size_t>(text.size(), 64), '\0');
             for (auto& c : garbage) c = static_cast<char>(random() & 0xff);
             return garbage; }},
        {"flipped bytes", [](const std::string& text, std::mt19937& random) {
             std::string flipped = text;
             // The first byte is always hit, then the step is 1 to 7 bytes, drawn anew each time.
             // Flipping one bit always changes the byte and keeps the length of the text.
             for (std::size_t i = 0; i < flipped.size(); i += 1 + random() % 7) {
                 flipped[i] = static_cast<char>(flipped[i] ^ (1 << (random() % 8)));
             }
             return flipped; }},
        {"huge numbers", [](const std::string& text, std::mt19937&) { return replaceDigits(text, "99999999999"); }},
        {"negative numbers", [](const std::string& text, std::mt19937&) {
             std::string result;
             for (std::size_t i = 0; i < text.size(); ++i) {
                 // The minus goes in front of the first digit of each run of digits, so "12 3.5"
                 // becomes "-12 -3.-5". Testing i == 0 first keeps text[i - 1] from reaching
                 // before the start.
                 if (text[i] >= '0' && text[i] <= '9' && (i == 0 || !(text[i - 1] >= '0' && text[i - 1] <= '9'))) result += '-';
                 result += text[i];
             }
             return result; }},
        {"zeros", [](const std::string& text, std::mt19937&) { return replaceDigits(text, "0"); }},
        {"no line ends", [](const std::string& text, std::mt19937&) {
             std::string joined = text;
             // A space instead of nothing keeps the last field of a line apart from the first
             // field of the next.
             for (auto& c : joined) if (c == '\n') c = ' ';
             return joined; }},
        {"one endless line", [](const std::string& text, std::mt19937&) { return text + std::string(3 << 20, '7'); }},
    };
    return all;
}

void readEverything(const std::string& root, const std::string& what) {
    EXPECT_THAT(test::readingsOutOfRange(root), testing::IsEmpty()) << what;
}

// The paths come back with the root cut off, the form in which the tests hand them to tree.path,
// tree.write and tree.remove. They are sorted because a directory walk has no fixed order, and the
// random manglings draw their numbers in file order.
std::vector<std::string> regularFiles(const std::string& root) {
    std::vector<std::string> files;
    std::error_code error;
    // The error_code overloads make a failed step end the walk with the files found so far instead
    // of throwing.
    for (std::filesystem::recursive_directory_iterator entry(root, error), end; !error && entry != end;
         entry.increment(error)) {
        // is_regular_file follows symbolic links, so links to regular files have to be left out by
        // a test of their own.
        if (entry->is_regular_file(error) && !entry->is_symlink(error)) {
            files.push_back(entry->path().string().substr(root.size()));
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

class MangledMachineFiles : public testing::TestWithParam<const char*> {};

TEST_P(MangledMachineFiles, NoFileCanCrashOrThrowOutOfAReader) {
    test::FixtureTree tree(GetParam());
    const auto files = regularFiles(tree.root());
    // A tree that came out empty, or a walk that broke off early, would let the loop below pass
    // having tested next to nothing.
    ASSERT_GT(files.size(), 10u);
    // With a fixed seed the same garbage comes up in every run, so a failure can be repeated.
    std::mt19937 random(20240611);
    for (const auto& file : files) {
        // Kept in memory for the whole round: each mangling starts from this text and not from the
        // result of the one before.
        const auto original = *platform::system_files::readFile(tree.path(file));
        for (const auto& mangling : manglings()) {
            tree.write(file, mangling.apply(original, random));
            EXPECT_NO_THROW(readEverything(tree.root(), file + ": " + mangling.name));
        }
        tree.remove(file);
        EXPECT_NO_THROW(readEverything(tree.root(), file + ": missing"));
        // Puts the file back, so that just one file at a time is damaged.
        tree.write(file, original);
    }
}

// A FIFO where any file of the machine belongs: a reader that waited in its open() for a writer
// would stall the sampler's thread for good.
TEST_P(MangledMachineFiles, AFifoInPlaceOfAnyFileStallsNoReader) {
    test::FixtureTree tree(GetParam());
    for (const auto& file : regularFiles(tree.root())) {
        const auto original = *platform::system_files::readFile(tree.path(file));
        tree.remove(file);
        // mkfifo fails when the path already exists, which is why the file is removed first.
        ASSERT_EQ(::mkfifo(tree.path(file).c_str(), 0600), 0) << file;
        {
            // The watchdog must exist before the first read of the FIFO; the inner scope ends it
            // before the original file is written back.
            const test::FifoWatchdog watchdog(tree.path(file));
            readEverything(tree.root(), file + ": a FIFO");
            EXPECT_FALSE(watchdog.hadToLetGo()) << file << ": a reader waited for a writer";
        }
        tree.write(file, original);
    }
}

INSTANTIATE_TEST_SUITE_P(FixtureMachines, MangledMachineFiles,
                         testing::Values("laptop", "desktop", "vm", "arm-board"),
                         [](const auto& parameter) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so "arm-board" becomes "arm_board".
                             std::string name = parameter.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Pins what a reader gives when its files don't exist: 0 for loads and uptime, 1 for memory
// pressure, nominal heat, and a dash for the battery's remaining time.
TEST(MangledMachineFiles, AnEmptyTreeGivesEveryFallback) {
    test::FixtureTree empty;
    platform::ManualClock clock;
    const platform::LinuxMachine machine(empty.root(), clock);
    SamplerReaders readers(machine.machine());
    EXPECT_EQ(readers.sampleCPUUsage(), 0);
    EXPECT_EQ(readers.sampleMemory(), SamplerReaders::MemorySample{});
    EXPECT_EQ(readers.readMemoryPressure(), 1);
    EXPECT_EQ(readers.readThermalLevel(), ThermalLevel::nominal);
    EXPECT_EQ(readers.samplePerCoreUsage(), SamplerReaders::PerCoreSample{});
    EXPECT_EQ(readers.coreCounts(), (SamplerReaders::CoreCounts{0, 0, 0}));
    EXPECT_EQ(readers.sampleDiskVelocity(), SamplerReaders::DiskVelocity{});
    EXPECT_EQ(readers.sampleGPUUsage(), 0);
    EXPECT_TRUE(readers.scanVolumes().empty());
    // No readDeviceModel call comes before this one, so the expected pair is what the readers hold
    // without it.
    EXPECT_EQ(readers.cachedDeviceModel(), (SamplerReaders::DeviceModel{"Mac", "applelogo"}));
    readers.refreshBattery();
    EXPECT_FALSE(readers.cachedBattery().hasBattery);
    EXPECT_EQ(readers.cachedBattery().timeRemaining, "\u2014");
    EXPECT_EQ(readers.uptime(), 0);
}

}  // namespace
}  // namespace velvane
