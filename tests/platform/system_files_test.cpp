/*
 * Checks the parsers for the kernel's text formats and the functions that read files and list
 * directories. The parsers accept the whole text or nothing: malformed input gives nullopt rather
 * than the part that could be read. The readers are tried on throwaway fixture trees, inside and
 * outside a ReadingInstant, and on the live /proc/self/io, whose content changes with each read.
 */
#include <gtest/gtest.h>

#include "support/CommaDecimalLocale.h"
#include "support/FixtureTree.h"
#include "platform/ReadingInstant.h"
#include "platform/linux/SystemFiles.h"

namespace velvane::platform::system_files {
namespace {

TEST(CPUListParsing, RangesSinglesAndMalformedLists) {
    struct Case {
        std::string text;
        std::optional<std::vector<int>> cpus;
    };
    // A good list comes back sorted and without duplicates: "3,1,1-2" gives 1, 2, 3. A blank list
    // is valid and gives an empty vector, which is not the same as nullopt. "0-99999999" is well
    // formed but refused, so a short text cannot expand into a hundred million entries.
    const std::vector<Case> cases = {
        {"0-3\n", std::vector<int>{0, 1, 2, 3}},
        {"0,2,4-5", std::vector<int>{0, 2, 4, 5}},
        {"8-15", std::vector<int>{8, 9, 10, 11, 12, 13, 14, 15}},
        {"3,1,1-2", std::vector<int>{1, 2, 3}},
        {"\n", std::vector<int>{}},
        {"0-", std::nullopt},
        {"-3", std::nullopt},
        {"5-2", std::nullopt},
        {"a-b", std::nullopt},
        {"0,,1", std::nullopt},
        {"0-99999999", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto& [text, cpus] : cases) EXPECT_EQ(parseCPUList(text), cpus) << text;
}

TEST(IntegerParsing, WholeTextMustBeOneNumber) {
    EXPECT_EQ(parseInteger(" 42\n"), 42);
    EXPECT_EQ(parseInteger("-7"), -7);
    EXPECT_EQ(parseInteger("+7"), 7);
    EXPECT_EQ(parseInteger("42 kB"), std::nullopt);
    EXPECT_EQ(parseInteger(""), std::nullopt);
    // Twenty nines do not fit in 64 bits; the result is nullopt, not the nearest limit.
    EXPECT_EQ(parseInteger("99999999999999999999"), std::nullopt);
    EXPECT_EQ(parseUnsigned("18446744073709551615"), UINT64_MAX);
    // A minus sign is refused rather than wrapped round to a huge unsigned value, as strtoull
    // would do.
    EXPECT_EQ(parseUnsigned("-1"), std::nullopt);
}

TEST(RealParsing, WholeTextMustBeOneFiniteNumber) {
    // The values are compared exactly, so the parser must give the same double as the compiler
    // does for the literal. Exponents are refused even where the number is finite, as in "1e3".
    const std::vector<std::pair<std::string_view, std::optional<double>>> cases = {
        {"98765.43", 98765.43}, {" 0.00\n", 0.0}, {"12", 12.0}, {"-5.5", -5.5},
        {"12,5", std::nullopt}, {"12.5x", std::nullopt}, {"", std::nullopt}, {"nan", std::nullopt},
        {"inf", std::nullopt}, {"1e3", std::nullopt}, {"1e999", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(parseReal(text), value) << text;
}

TEST(RealParsing, KernelNumbersReadTheSameUnderADecimalCommaLocale) {
    // The kernel writes "12.50" whatever the desktop's language; a Qt application takes on the
    // session's locale, where a comma may be the decimal point.
    test::CommaDecimalLocale comma;
    if (!comma.active()) GTEST_SKIP() << "localedef could not build a decimal-comma locale";
    // A parser that follows the locale, such as strtod, would stop at the point here and give
    // 98765.
    EXPECT_EQ(parseReal("98765.43"), 98765.43);
    EXPECT_EQ(parseReal("12.50"), 12.5);
}

TEST(TextSplitting, FieldsAndLines) {
    EXPECT_EQ(splitFields("  cpu0\t1  2 "), (std::vector<std::string_view>{"cpu0", "1", "2"}));
    EXPECT_TRUE(splitFields(" \t ").empty());
    // A final newline ends the last line and does not start an empty one, but a blank line between
    // others is kept.
    EXPECT_EQ(splitLines("a\nb\n"), (std::vector<std::string_view>{"a", "b"}));
    EXPECT_EQ(splitLines("a\n\nb"), (std::vector<std::string_view>{"a", "", "b"}));
    // trim() removes zero bytes as well as blanks. The length is given because the literal starts
    // with a zero, where a view made without it would end; ten is the nine characters written plus
    // the literal's own terminator.
    EXPECT_EQ(trim(std::string_view("\0 model\n\0", 10)), "model");
}

TEST(FileReading, MissingEmptyAndOversizedFiles) {
    test::FixtureTree tree;
    tree.write("/value", "  17\n");
    tree.write("/empty", "");
    tree.write("/long", std::string(10000, 'x'));
    // The root ends in a slash and the paths begin with one, so joining them has to cope with
    // both.
    const Root root(tree.root() + "/");
    EXPECT_EQ(readInteger(root("/value")), 17);
    EXPECT_EQ(readText(root("/value")), "17");
    EXPECT_EQ(readFile(root("/missing")), std::nullopt);
    EXPECT_EQ(readFile(root("/empty")), "");
    // An empty file is a successful read for readFile() but no text for readText(), whose callers
    // therefore cannot tell it from a missing file.
    EXPECT_EQ(readText(root("/empty")), std::nullopt);
    EXPECT_EQ(readFile(root("/long"), 9999), std::nullopt) << "a file over the limit is not cut but unreadable";
    EXPECT_EQ(readFile(root("/long"), 10000)->size(), 10000u) << "a file of the limit's size is read whole";
    EXPECT_EQ(readFile(root("/"), 100), std::nullopt) << "a directory is not a file";
}

TEST(FileReading, InsideAReadingInstantAFileIsReadOnceAndAfterItAfresh) {
    struct Case {
        const char* change;
        std::optional<std::string> before, after;
    };
    const std::vector<Case> cases = {
        {"rewritten", "MemTotal: 1 kB\n", "MemTotal: 2 kB\n"},
        {"created", std::nullopt, "17\n"},
        {"removed", "17\n", std::nullopt},
    };
    for (const auto& c : cases) {
        test::FixtureTree tree;
        // nullopt stands for a file that does not exist, so setting it removes the file. This lets
        // one loop cover rewriting, creating and removing.
        const auto set = [&](const std::optional<std::string>& contents) {
            if (contents) tree.write("/file", *contents);
            else tree.remove("/file");
        };
        const std::string path = tree.path("/file");
        set(c.before);
        {
            const ReadingInstant tick;
            EXPECT_EQ(readFile(path), c.before) << c.change;
            set(c.after);
            EXPECT_EQ(readFile(path), c.before) << c.change << ": the instant's first read stands";
            // The limit is part of what identifies a kept read, so this one goes to the disk. It
            // also proves that the change had reached the file while the read above still gave the
            // old content.
            EXPECT_EQ(readFile(path, 64), c.after)
                << c.change << ": a read of another length is a read of its own";
        }
        EXPECT_EQ(readFile(path), c.after) << c.change << ": outside an instant every read is fresh";
        const ReadingInstant nextTick;
        EXPECT_EQ(readFile(path), c.after) << c.change << ": the next instant starts from the file";
    }
}

// The kernel's files are kept open between reads: each read still gives the text of that moment,
// whole, and a read with a limit it passes still gives nothing.
TEST(FileReading, AKernelFileReadAgainGivesItsTextOfNow) {
    // rchar: the bytes this process has read so far, so each reading of the file moves it on.
    const auto bytesRead = [](std::size_t limit) -> std::uint64_t {
        const auto text = readFile("/proc/self/io", limit);
        if (!text) return 0;
        for (auto line : splitLines(*text)) {
            // What follows the six characters of "rchar:" begins with a blank, which the parser
            // skips. Failures along the way end as 0, which the ASSERT_GT on the first reading
            // catches.
            if (line.starts_with("rchar:")) return parseUnsigned(line.substr(6)).value_or(0);
        }
        return 0;
    };
    const std::uint64_t first = bytesRead(4096);
    ASSERT_GT(first, 0u) << "no /proc/self/io here";
    const std::uint64_t second = bytesRead(4096);
    EXPECT_GT(second, first);
    EXPECT_EQ(readFile("/proc/self/io", 6), std::nullopt) << "over the limit";
    // After the refused read the file must again be read from its beginning; if the rchar line
    // were missed, the result would be 0 and not above second.
    EXPECT_GT(bytesRead(1 << 20), second);

    // Fixture trees are not the kernel's: a file replaced between reads is read anew.
    test::FixtureTree tree;
    tree.write("/proc/stat", "cpu  1 2 3 4\n");
    ASSERT_EQ(readFile(tree.path("/proc/stat")), std::string("cpu  1 2 3 4\n"));
    // The new text is exactly as long as the old, so only the figures can reveal a stale copy.
    tree.write("/proc/stat", "cpu  5 6 7 8\n");
    EXPECT_EQ(readFile(tree.path("/proc/stat")), std::string("cpu  5 6 7 8\n"));
}

TEST(DirectoryListing, NumberedEntriesInNumericOrder) {
    test::FixtureTree tree;
    for (auto name : {"thermal_zone10", "thermal_zone2", "thermal_zone0", "thermal_zoneX", "cooling_device0"}) {
        tree.write(std::string("/zones/") + name + "/type", "x");
    }
    // Sorted as text, thermal_zone10 would come before thermal_zone2. thermal_zoneX has no number
    // and cooling_device0 has another prefix, so both are left out.
    EXPECT_EQ(numberedEntries(tree.path("/zones"), "thermal_zone"),
              (std::vector<std::string>{"thermal_zone0", "thermal_zone2", "thermal_zone10"}));
    // A missing directory gives an empty list, not an error.
    EXPECT_TRUE(listDirectory(tree.path("/nowhere")).empty());
}

}  // namespace
}  // namespace velvane::platform::system_files
