// A random-access iterator over anything that reads its elements by position
// through a const at(qsizetype), for lists that keep their elements elsewhere.
#pragma once

#include <QtGlobal>

#include <compare>
#include <iterator>

namespace zephlow {

// Walks a list by holding a pointer to it and a position: moving changes only the position, and
// each read asks the list's at() afresh. The list is not owned, so it must outlive its iterators.
// No position is checked here, so staying in range is up to the caller.
template<typename Owner, typename Value>
class IndexIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Value;
    using difference_type = qsizetype;
    using pointer = const Value *;
    using reference = const Value &;

    IndexIterator() = default;
    IndexIterator(const Owner *owner, qsizetype at)
        : m_owner(owner)
        , m_at(at)
    {
    }

    reference operator*() const { return m_owner->at(m_at); }
    // Takes the address of what at() returns, so at() has to return a reference to a stored
    // element, not a temporary.
    pointer operator->() const { return &m_owner->at(m_at); }
    reference operator[](difference_type n) const { return m_owner->at(m_at + n); }
    IndexIterator &operator++()
    {
        ++m_at;
        return *this;
    }
    IndexIterator operator++(int)
    {
        IndexIterator was = *this;
        ++m_at;
        return was;
    }
    IndexIterator &operator--()
    {
        --m_at;
        return *this;
    }
    IndexIterator operator--(int)
    {
        IndexIterator was = *this;
        --m_at;
        return was;
    }
    IndexIterator &operator+=(difference_type n)
    {
        m_at += n;
        return *this;
    }
    IndexIterator &operator-=(difference_type n)
    {
        m_at -= n;
        return *this;
    }
    // The iterator comes in by value, so += moves the copy and the caller's stays put.
    friend IndexIterator operator+(IndexIterator it, difference_type n) { return it += n; }
    friend IndexIterator operator+(difference_type n, IndexIterator it) { return it += n; }
    friend IndexIterator operator-(IndexIterator it, difference_type n) { return it -= n; }
    // Positions alone are subtracted, 5 - 2 giving 3, so both iterators must belong to the same
    // list.
    friend difference_type operator-(const IndexIterator &a, const IndexIterator &b)
    {
        return a.m_at - b.m_at;
    }
    friend bool operator==(const IndexIterator &a, const IndexIterator &b) { return a.m_at == b.m_at; }
    friend auto operator<=>(const IndexIterator &a, const IndexIterator &b) { return a.m_at <=> b.m_at; }

private:
    // Null after default construction: such an iterator can be assigned or compared, but not read
    // through.
    const Owner *m_owner = nullptr;
    qsizetype m_at = 0;
};

} // namespace zephlow
