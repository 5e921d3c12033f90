// The vertical scroll container of the panel's screens. It takes all the
// height it is offered, or shrinks to its content up to a cap; it can
// remember its offset under a key. Its scroll indicator floats over the
// content's trailing edge, as overlay indicators do: it takes no width from
// the content, shows while the content moves or the pointer is over it, and
// follows the panel's scheme.
#pragma once

#include <QScrollArea>

#include <optional>

namespace zephlow {

class ScrollMemory;
class ScrollIndicator;

class CappedScroll : public QScrollArea
{
    Q_OBJECT

public:
    // fills: take all the height offered; the cap has no effect then.
    CappedScroll(qreal cap, const std::optional<QString> &memory, bool fills, QWidget *content,
                 QWidget *parent = nullptr);

    // The content's laid-out height; none until it has been laid out once.
    [[nodiscard]] std::optional<qreal> measuredHeight() const { return m_height; }
    // The tallest this area gets: the cap or the content, whichever is less.
    [[nodiscard]] qreal heightLimit() const;
    [[nodiscard]] ScrollMemory *memory() const { return m_memory; }
    [[nodiscard]] ScrollIndicator *indicator() const { return m_indicator; }

    QSize sizeHint() const override;

    // Brings the ring of the focused control into view in each area around
    // it, for a control that moves its ring without the focus moving;
    // unlessInView: not for one already whole in view. A click on a control
    // brings it into view the same way.
    static void reveal(QWidget *focused, bool unlessInView = false);
    // Brings all of widget into view in each area around it, once what
    // changed with it is laid out: a message that just appeared.
    static void revealWhole(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void measure();
    void placeIndicator();
    void showFocus(QWidget *focused, bool unlessInView);

    qreal m_cap;
    bool m_fills;
    std::optional<qreal> m_height;
    ScrollMemory *m_memory = nullptr;
    ScrollIndicator *m_indicator = nullptr;
};

} // namespace zephlow
