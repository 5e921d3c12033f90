// The focus and the scroll of a part of the window whose controls are made
// anew from a model (a settings card's rows, a list of stories): noted
// before the old controls go, given back once the new ones are in, so a
// rebuild never moves the focus or the scroll.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>

class QAbstractScrollArea;
class QWidget;

namespace zephlow {

// The name a rebuilt part finds a control by, to give it the focus back: its
// focus key where one is set, else its object name.
void setFocusKey(QWidget *control, const QString &key);
[[nodiscard]] QString focusKey(const QWidget *control);

class KeptFocus
{
public:
    // Notes where the focus is inside scope and how far the scroll areas
    // around scope are scrolled. With the focus inside, it waits on scope,
    // without a ring: hiding the old controls would hand it on to the next
    // control, which may scroll it into view.
    explicit KeptFocus(QWidget *scope);

    [[nodiscard]] bool inside() const { return m_inside; }
    [[nodiscard]] const QString &key() const { return m_key; }
    // The control to give the focus to instead of the one it was on.
    void setKey(const QString &key);

    // Gives the focus back inside scope: to the control it was on when that
    // still shows there, else to the one with its key, else to the Tab stop
    // at its place; ringed, or taking the keys, as it was. always: even when the focus was
    // elsewhere (a field the user asked for). Then the scroll areas are put
    // back where they were, unless the focus was sent to another control,
    // which comes into view.
    void restore(bool always = false);

    // The focusable widgets inside w in the order its layouts show them.
    [[nodiscard]] static QList<QWidget *> readingOrder(QWidget *w);
    // Those of them Tab stops at.
    [[nodiscard]] static QList<QWidget *> tabStops(QWidget *w);

private:
    struct Offset {
        QPointer<QAbstractScrollArea> area;
        int x = 0;
        int y = 0;
    };

    QPointer<QWidget> m_scope;
    QPointer<QWidget> m_focused;
    bool m_inside = false;
    bool m_ringed = false;
    // Given by a click: the next key acts there, still without a ring.
    bool m_engaged = false;
    QString m_key;
    bool m_wished = false;
    qsizetype m_index = -1;
    QList<Offset> m_offsets;
};

} // namespace zephlow
