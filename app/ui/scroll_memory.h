// Remembered scroll offsets: one process-wide map from a key to the
// vertical offset last seen in a scroll area shown under that key, so that
// a screen shown again comes back where the user left it.
#pragma once

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

class QScrollArea;

namespace zephlow {

class ScrollMemory : public QObject
{
    Q_OBJECT

public:
    // Records area's vertical offset under key while area is shown, and
    // each time area is shown brings back the remembered offset one turn of
    // the event loop later, once its content is laid out. Owned by area.
    ScrollMemory(const QString &key, QScrollArea *area);
    ~ScrollMemory() override;

    [[nodiscard]] const QString &key() const { return m_key; }

    // Offsets in points, 0 being the top; never saved, never trimmed.
    [[nodiscard]] static QHash<QString, qreal> &offsets();
    // The row the keys were on in the list under key, as its screen keeps
    // it; gone with the offset.
    [[nodiscard]] static QHash<QString, QString> &rows();
    // The next area shown under key starts at the top, on its first row.
    static void forget(const QString &key);
    // Where a remembered offset can still go in a document of that height
    // seen through a viewport of that height.
    [[nodiscard]] static qreal clampOffset(qreal remembered, qreal documentHeight, qreal viewportHeight);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void observe();
    void stopObserving();
    void restore(qreal remembered);

    QString m_key;
    QPointer<QScrollArea> m_area;
    QMetaObject::Connection m_observer;
};

} // namespace zephlow
