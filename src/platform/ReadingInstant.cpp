/*
 * Keeps one table of reads per thread, so instants on different threads share nothing and need no
 * lock. Nested instants raise one depth count, and the table is emptied when it returns to 0.
 */
#include "platform/ReadingInstant.h"

#include <map>
#include <utility>

namespace velvane::platform {
namespace {

struct Instant {
    int depth = 0;
    // The limit is part of the key because a shorter read of the same source may give less text.
    std::map<std::pair<std::string, std::size_t>, std::optional<std::string>, std::less<>> reads;
};

thread_local Instant current;

}  // namespace

ReadingInstant::ReadingInstant() { ++current.depth; }

ReadingInstant::~ReadingInstant() {
    if (--current.depth == 0) current.reads.clear();
}

bool ReadingInstant::isOpen() { return current.depth > 0; }

const std::optional<std::string>* ReadingInstant::recall(std::string_view source, std::size_t limit) {
    if (current.depth == 0) return nullptr;
    auto found = current.reads.find(std::pair(std::string(source), limit));
    // The pointer leads into the table, so it must not be used after the outermost instant ends.
    return found == current.reads.end() ? nullptr : &found->second;
}

void ReadingInstant::remember(std::string_view source, std::size_t limit,
                              const std::optional<std::string>& contents) {
    if (current.depth == 0) return;
    current.reads.insert_or_assign(std::pair(std::string(source), limit), contents);
}

}  // namespace velvane::platform
