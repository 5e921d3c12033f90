// The key store items of removed accounts that the key store has not yet
// confirmed gone, kept in a small file of the program's own so that a
// removal the quit cut short is done at the next start. The file names the
// items only, never a key.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace zephlow {

class KeyRemovals {
public:
    explicit KeyRemovals(QString path);

    // Takes in what the file holds; what is no item of ours is left out.
    void read();
    [[nodiscard]] const QStringList &items() const { return m_items; }
    [[nodiscard]] bool contains(const QString &item) const { return m_items.contains(item); }
    // Each change is written aside; the file follows in the order of the
    // changes, and goes when nothing is owed.
    void add(const QString &item);
    void drop(const QString &item);

    // Whether the file may name item: a short text of printable ASCII, as
    // the store names its items.
    [[nodiscard]] static bool isItem(const QString &item);

private:
    struct Lane;
    void write();

    const QString m_path;
    QStringList m_items;
    const std::shared_ptr<Lane> m_lane;
};

} // namespace zephlow
