// A widget that shows one painted mark (a badge, an icon, a chip), for
// screens that place marks in layouts rather than paint them themselves.
#pragma once

#include "ui/badges.h"
#include "ui/painted_widget.h"

namespace zephlow {

template<Mark M>
class PaintedView : public PaintedWidget
{
public:
    explicit PaintedView(M mark = {}, QWidget *parent = nullptr)
        : PaintedWidget(parent)
        , m_mark(std::move(mark))
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    [[nodiscard]] const M &mark() const { return m_mark; }
    void setMark(M mark)
    {
        if (mark == m_mark)
            return;
        m_mark = std::move(mark);
        updateGeometry();
        update();
    }

    QSize sizeHint() const override { return ceilSize(m_mark.sizeHint()); }

protected:
    void paint(QPainter &p, const PaintContext &context) override { m_mark.paint(p, {}, context.scheme); }

private:
    M m_mark;
};

} // namespace zephlow
