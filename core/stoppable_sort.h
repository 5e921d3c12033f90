// A stable sort that can be stopped: a big ledger's first sort takes a second
// or more, and a quit must not wait for it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace zephlow {

namespace detail {

// Elements moved between two looks at the stop while runs are merged.
inline constexpr std::ptrdiff_t kMovesBetweenLooks = 1 << 14;

// Merges the sorted runs [first, middle) and [middle, last) through buffer,
// which takes the shorter run: the order a stable sort gives. False when
// stopped, with every element still in the range, in no particular order.
template<typename T, typename Less, typename Stopped>
bool mergeRuns(T *first, T *middle, T *last, std::vector<T> &buffer, Less &less, Stopped &stopped)
{
    buffer.clear();
    std::ptrdiff_t sinceLook = 0;
    const auto look = [&] {
        if (++sinceLook < kMovesBetweenLooks)
            return false;
        sinceLook = 0;
        return stopped();
    };
    if (middle - first <= last - middle) {
        // The left run aside, merged from the front into the room it left.
        buffer.assign(std::make_move_iterator(first), std::make_move_iterator(middle));
        auto taken = buffer.begin();
        T *right = middle;
        T *out = first;
        while (taken != buffer.end() && right != last) {
            // Of equal elements the left one first.
            *out++ = less(*right, *taken) ? std::move(*right++) : std::move(*taken++);
            if (look()) {
                // The room between out and right holds as many as are left
                // aside.
                std::move(taken, buffer.end(), out);
                return false;
            }
        }
        std::move(taken, buffer.end(), out);
        return true;
    }
    // The right run aside, merged from the back.
    buffer.assign(std::make_move_iterator(middle), std::make_move_iterator(last));
    auto left = buffer.end();
    T *kept = middle;
    T *out = last;
    while (left != buffer.begin() && kept != first) {
        // Of equal elements the right one last.
        *--out = less(*(left - 1), *(kept - 1)) ? std::move(*--kept) : std::move(*--left);
        if (look()) {
            std::move(buffer.begin(), left, kept);
            return false;
        }
    }
    std::move(buffer.begin(), left, first);
    return true;
}

} // namespace detail

// Sorts [first, last) as std::stable_sort does, with memory for half the
// range at most, and asks stopped() every few thousand steps. False once it
// says so: every element is still in the range, in no particular order.
template<typename T, typename Less, typename Stopped>
bool stableSortUnless(T *first, T *last, Less less, Stopped stopped)
{
    // Runs small enough to sort at once, between two looks.
    constexpr std::ptrdiff_t kRun = 2048;
    const std::ptrdiff_t size = last - first;
    for (std::ptrdiff_t at = 0; at < size; at += kRun) {
        if (stopped())
            return false;
        std::stable_sort(first + at, first + std::min(size, at + kRun), less);
    }
    std::vector<T> buffer;
    for (std::ptrdiff_t run = kRun; run < size; run *= 2) {
        for (std::ptrdiff_t at = 0; at + run < size; at += 2 * run) {
            T *const middle = first + at + run;
            T *const end = first + std::min(size, at + 2 * run);
            // Runs already in order, as a sorted list's are.
            if (!less(*middle, *(middle - 1)))
                continue;
            if (stopped() || !detail::mergeRuns(first + at, middle, end, buffer, less, stopped))
                return false;
        }
    }
    return true;
}

} // namespace zephlow
