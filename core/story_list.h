// Stories read as a list. A list made from a QList shares it; a list picked
// from another list's stories shares that one and keeps only where its own
// stories stand there, as a story shares the facts it was cut from.
#pragma once

#include "core/index_iterator.h"
#include "core/story.h"

#include <QList>
#include <initializer_list>
#include <iterator>

namespace zephlow {

class StoryList {
public:
    using const_iterator = IndexIterator<StoryList, Story>;
    using value_type = Story;
    using iterator = const_iterator;

    StoryList() = default;
    StoryList(QList<Story> stories)
        : m_list(std::move(stories))
    {
    }
    StoryList(std::initializer_list<Story> stories)
        : m_list(stories)
    {
    }
    // The stories of list at the given positions, in their order.
    [[nodiscard]] static StoryList picked(QList<Story> list, QList<qint32> positions);

    [[nodiscard]] qsizetype size() const { return m_picked ? m_positions.size() : m_list.size(); }
    [[nodiscard]] qsizetype count() const { return size(); }
    [[nodiscard]] bool isEmpty() const { return size() == 0; }
    [[nodiscard]] const Story &at(qsizetype i) const
    {
        return m_list.at(m_picked ? qsizetype(m_positions.at(i)) : i);
    }
    const Story &operator[](qsizetype i) const { return at(i); }
    [[nodiscard]] const Story &first() const { return at(0); }
    [[nodiscard]] const Story &last() const { return at(size() - 1); }
    [[nodiscard]] const_iterator begin() const;
    [[nodiscard]] const_iterator end() const;
    [[nodiscard]] const_iterator cbegin() const;
    [[nodiscard]] const_iterator cend() const;

    // Copies of the stories from at, count of them or all to the end.
    [[nodiscard]] QList<Story> mid(qsizetype at, qsizetype count = -1) const;
    // A list of the stories: the one shared unless some were picked.
    [[nodiscard]] QList<Story> toList() const;
    operator QList<Story>() const { return toList(); }
    // Where the first story stands, null for none; the same in every copy
    // of one list.
    [[nodiscard]] const Story *constData() const { return isEmpty() ? nullptr : &first(); }

private:
    QList<Story> m_list;
    // Positions in m_list when picked.
    QList<qint32> m_positions;
    bool m_picked = false;
};

inline StoryList::const_iterator StoryList::begin() const
{
    return const_iterator(this, 0);
}

inline StoryList::const_iterator StoryList::end() const
{
    return const_iterator(this, size());
}

inline StoryList::const_iterator StoryList::cbegin() const
{
    return begin();
}

inline StoryList::const_iterator StoryList::cend() const
{
    return end();
}

} // namespace zephlow
