#include "core/side_by_side.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace zephlow;

namespace {

TEST(InPartsTest, RunsEveryPartOnceTheFirstOnTheCallersThread)
{
    for (const size_t parts : {size_t(0), size_t(1), size_t(2), size_t(5)}) {
        std::vector<int> runs(parts);
        std::vector<std::thread::id> threads(parts);
        inParts(parts, [&](size_t part) {
            ++runs[part];
            threads[part] = std::this_thread::get_id();
        });
        for (size_t part = 0; part < parts; ++part) {
            EXPECT_EQ(runs[part], 1) << parts << " " << part;
            EXPECT_EQ(threads[part] == std::this_thread::get_id(), part == 0) << parts << " " << part;
        }
    }
}

// The other parts are done before what the first one threw reaches the
// caller: nothing still runs on what the caller then frees.
TEST(InPartsTest, WaitsForEveryPartWhenTheFirstThrows)
{
    std::vector<std::atomic<bool>> done(4);
    EXPECT_THROW(inParts(4,
                     [&](size_t part) {
                         if (part == 0)
                             throw std::runtime_error("first");
                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                         done[part] = true;
                     }),
        std::runtime_error);
    for (size_t part = 1; part < done.size(); ++part)
        EXPECT_TRUE(done[part]) << part;
}

// What a part on a thread of its own throws reaches the caller, once every
// part is done, instead of ending the process.
TEST(InPartsTest, WhatAnotherPartThrowsReachesTheCaller)
{
    std::vector<std::atomic<bool>> done(4);
    try {
        inParts(4, [&](size_t part) {
            if (part == 2)
                throw std::runtime_error("second");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            done[part] = true;
        });
        ADD_FAILURE() << "nothing was thrown";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "second");
    }
    for (const size_t part : {0, 1, 3})
        EXPECT_TRUE(done[part]) << part;

    EXPECT_THROW(sideBySide([] {}, [] { throw std::runtime_error("there"); }), std::runtime_error);
}

TEST(InPartsTest, PartsHereAreAtLeastOneAndAtMostTheLimit)
{
    for (const size_t limit : {size_t(0), size_t(1), size_t(4), size_t(1000)}) {
        const size_t parts = partsHere(limit);
        EXPECT_GE(parts, 1u) << limit;
        EXPECT_LE(parts, std::max<size_t>(limit, 1)) << limit;
    }
}

} // namespace
