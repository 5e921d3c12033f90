/*
 * Builds lists that pick stories out of another list by position, and copies a range or the whole
 * back out as a plain QList.
 */
#include "core/story_list.h"

#include <algorithm>

namespace zephlow {

StoryList StoryList::picked(QList<Story> list, QList<qint32> positions)
{
    StoryList picked(std::move(list));
    picked.m_positions = std::move(positions);
    picked.m_picked = true;
    return picked;
}

QList<Story> StoryList::mid(qsizetype at, qsizetype count) const
{
    if (!m_picked)
        return m_list.mid(at, count);
    // As QList::mid reads a start before the first.
    if (at < 0) {
        // The part before the first story is dropped: mid(-2, 3) becomes mid(0, 1). A negative
        // count still means all to the end.
        if (count >= 0)
            count = std::max<qsizetype>(count + at, 0);
        at = 0;
    }
    const qsizetype from = std::min(at, size());
    const qsizetype to = count < 0 ? size() : std::clamp<qsizetype>(from + count, from, size());
    QList<Story> stories;
    stories.reserve(to - from);
    for (qsizetype i = from; i < to; ++i)
        stories.append(this->at(i));
    return stories;
}

QList<Story> StoryList::toList() const
{
    return m_picked ? mid(0) : m_list;
}

} // namespace zephlow
