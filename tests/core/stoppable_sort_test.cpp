// The stable sort a quit can stop: the order std::stable_sort gives, and a
// stop ends it within a few thousand steps with every element kept.
#include "core/stoppable_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

using namespace zephlow;

namespace {

// An element whose key is sorted by; its place in the input tells a stable
// sort from another.
struct Item {
    int key;
    int place;
    friend bool operator==(const Item &, const Item &) = default;
};

bool keyBefore(const Item &a, const Item &b)
{
    return a.key < b.key;
}

// count items, the key of each as keyAt gives it.
std::vector<Item> items(int count, const std::function<int(int)> &keyAt)
{
    std::vector<Item> made;
    made.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        made.push_back({ keyAt(i), i });
    return made;
}

// A fixed sequence of keys that looks random, with repeats.
int scattered(int i, int distinct)
{
    return int((uint32_t(i) * 2654435761U >> 7) % uint32_t(distinct));
}

// The same elements, whatever their order.
std::vector<Item> asSet(std::vector<Item> list)
{
    std::sort(list.begin(), list.end(), [](const Item &a, const Item &b) { return a.place < b.place; });
    return list;
}

} // namespace

TEST(StoppableSortTest, SortsAsTheStandardStableSortDoes)
{
    struct Shape {
        const char *name;
        std::function<int(int)> keyAt;
    };
    const Shape shapes[] = {
        { "scattered, many equal", [](int i) { return scattered(i, 50); } },
        { "scattered, few equal", [](int i) { return scattered(i, 1 << 30); } },
        { "sorted", [](int i) { return i / 3; } },
        { "newest first", [](int i) { return -(i / 3); } },
        { "all equal", [](int) { return 7; } },
        { "sorted but the last", [](int i) { return i % 5000 == 4999 ? -i : i; } },
    };
    for (const Shape &shape : shapes) {
        for (const int count : { 0, 1, 5, 2047, 2048, 2049, 4097, 50000, 70001 }) {
            std::vector<Item> sorted = items(count, shape.keyAt);
            std::vector<Item> expected = sorted;
            std::stable_sort(expected.begin(), expected.end(), keyBefore);
            EXPECT_TRUE(stableSortUnless(sorted.data(), sorted.data() + sorted.size(), keyBefore, [] {
                return false;
            })) << shape.name << " " << count;
            EXPECT_EQ(sorted, expected) << shape.name << " " << count;
        }
    }
}

// The stop is set once the sort has made a given number of comparisons: in
// the first runs, in merges from the front, and in the last merge, which
// works from the back.
TEST(StoppableSortTest, AStopEndsTheSortSoonAndKeepsEveryElement)
{
    constexpr int kCount = 100000;
    const std::vector<Item> input = items(kCount, [](int i) { return -(i / 3) + scattered(i, 40); });
    int64_t compared = 0;
    const auto counted = [&compared](const Item &a, const Item &b) {
        ++compared;
        return keyBefore(a, b);
    };
    std::vector<Item> whole = input;
    ASSERT_TRUE(stableSortUnless(whole.data(), whole.data() + kCount, counted, [] { return false; }));
    const int64_t all = compared;

    for (const int64_t at : { int64_t(1), all / 4, all / 2, all * 3 / 4, all - 60000 }) {
        SCOPED_TRACE(at);
        std::vector<Item> list = input;
        compared = 0;
        int64_t seenAt = -1;
        const bool done = stableSortUnless(list.data(), list.data() + kCount, counted, [&] {
            if (compared < at)
                return false;
            if (seenAt < 0)
                seenAt = compared;
            return true;
        });
        EXPECT_FALSE(done);
        ASSERT_GE(seenAt, 0);
        // Nothing is compared once the stop is seen, and it is seen within
        // one run's sort or a few thousand steps of a merge.
        EXPECT_EQ(compared, seenAt);
        EXPECT_LE(seenAt - at, 32768);
        EXPECT_EQ(asSet(list), input);
    }
}
