/*
 * Keeps one replaceable callback for the process and calls it afresh for each question, answering
 * false while it is empty.
 */
#include "panel/reduced_motion.h"

#include <utility>

namespace zephlow {

namespace {

std::function<bool()> &answer()
{
    static std::function<bool()> value;
    return value;
}

} // namespace

bool ReducedMotion::asked()
{
    return answer() && answer()();
}

void ReducedMotion::answerWith(std::function<bool()> source)
{
    answer() = std::move(source);
}

} // namespace zephlow
