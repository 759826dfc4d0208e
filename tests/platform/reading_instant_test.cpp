#include "platform/ReadingInstant.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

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
            ReadingInstant inner;
            const auto* stat = ReadingInstant::recall("/proc/stat", 4096);
            ASSERT_NE(stat, nullptr);
            EXPECT_EQ(*stat, std::optional<std::string>("cpu 1 2 3 4"));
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
    bool openElsewhere = true;
    bool recalledElsewhere = true;
    std::thread([&] {
        openElsewhere = ReadingInstant::isOpen();
        recalledElsewhere = ReadingInstant::recall("/proc/meminfo", 4096) != nullptr;
    }).join();
    EXPECT_FALSE(openElsewhere);
    EXPECT_FALSE(recalledElsewhere);
}

}  // namespace
}  // namespace velvane::platform
