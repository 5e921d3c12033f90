// A widget that shows one painted mark (a badge, an icon, a chip), for
// screens that place marks in layouts rather than paint them themselves.
#pragma once

#include "ui/appearance.h"
#include "ui/paint_context.h"
#include "ui/badges.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace zephlow {

inline QSizeF markSize(const ModeBadge &m) { return m.size(); }
inline QSizeF markSize(const FactIcon &m) { return m.sizeHint(); }
inline QSizeF markSize(const AccountTag &m) { return m.size(); }
inline QSizeF markSize(const AccountDot &m) { return m.sizeHint(); }
inline QSizeF markSize(const MRRChip &m) { return m.size(); }
inline QSizeF markSize(const TrendPill &m) { return m.size(); }
inline QSizeF markSize(const AppMark &m) { return m.sizeHint(); }

inline void paintMark(QPainter &p, const ModeBadge &m, Scheme s) { m.paint(p, {}, s); }
inline void paintMark(QPainter &p, const FactIcon &m, Scheme s) { m.paint(p, {}, s); }
inline void paintMark(QPainter &p, const AccountTag &m, Scheme s) { m.paint(p, {}, s); }
inline void paintMark(QPainter &p, const AccountDot &m, Scheme s) { m.paint(p, {}, s); }
inline void paintMark(QPainter &p, const MRRChip &m, Scheme s) { m.paint(p, {}, s); }
inline void paintMark(QPainter &p, const TrendPill &m, Scheme s) { m.paint(p, {}, s); }
inline void paintMark(QPainter &p, const AppMark &m, Scheme)
{
    const auto &icon = AppMark::icon();
    m.paint(p, {}, icon ? &*icon : nullptr);
}

template<class Mark>
class PaintedView : public QWidget
{
public:
    explicit PaintedView(Mark mark = {}, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_mark(std::move(mark))
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(&Appearance::instance(), &Appearance::changed, this, [this] { update(); });
    }

    [[nodiscard]] const Mark &mark() const { return m_mark; }
    void setMark(Mark mark)
    {
        if (mark == m_mark)
            return;
        m_mark = std::move(mark);
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const QSizeF s = markSize(m_mark);
        return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintMark(p, m_mark, PaintContext::of(this).scheme);
    }

private:
    Mark m_mark;
};

} // namespace zephlow
