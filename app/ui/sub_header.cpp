#include "ui/sub_header.h"

#include "ui/appearance.h"
#include "ui/paint_context.h"
#include "ui/fonts.h"
#include "ui/shapes.h"
#include "ui/text.h"

#include <QBoxLayout>
#include <QPainter>
#include <QShortcut>

#include <cmath>

namespace zephlow {

namespace {

// Wraps with no line limit.
TextBlock *headerText(const QString &text, const QFont &font, const ThemeColor &color, QWidget *parent)
{
    return new TextBlock({text, font, color, false, Qt::AlignLeft | Qt::AlignTop}, parent);
}

} // namespace

SubHeader::SubHeader(const QString &title, const std::optional<QString> &subtitle, std::function<void()> onBack,
                     QWidget *trailing, QWidget *parent)
    : PaintedWidget(parent)
{
    const Style &st = m_style;
    auto *row = new QHBoxLayout(this);
    const int pad = qRound(st.padding);
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(qRound(st.spacing));

    // The button keeps room around it for its glass circle.
    auto *holder = new QWidget(this);
    auto *holderLayout = new QHBoxLayout(holder);
    const int ring = qRound(st.backPadding);
    holderLayout->setContentsMargins(ring, ring, ring + qRound(st.backTrailing), ring);
    m_back = new IconButton(QStringLiteral("chevron.left"), st.back, holder);
    holderLayout->addWidget(m_back);
    connect(m_back, &QAbstractButton::clicked, this, [run = std::move(onBack)] {
        if (run)
            run();
    });
    row->addWidget(holder, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_title = headerText(title, Fonts::uTitle(), Palette::primary(), this);
    texts->addWidget(m_title);
    if (subtitle) {
        // A long account name is cut like every other line, not wrapped.
        m_subtitle = new TextLine({*subtitle, Fonts::system(st.subtitleSize), Palette::secondary(), false,
                                   Qt::AlignLeft | Qt::AlignVCenter},
                                  this);
        texts->addWidget(m_subtitle);
    }
    row->addLayout(texts);
    row->setAlignment(texts, Qt::AlignVCenter);
    row->addSpacerItem(new QSpacerItem(qRound(st.minimumGap), 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, m_back, &QAbstractButton::click);
}

QRectF SubHeader::backCircle() const
{
    const qreal ring = m_style.backPadding;
    return QRectF(m_back->mapTo(this, QPoint(0, 0)), m_back->size()).adjusted(-ring, -ring, ring, ring);
}

void SubHeader::paint(QPainter &p, const PaintContext &context)
{
    GlassSurface::paint(p, Shapes::circle(backCircle()), context.scheme, m_style.glass);
}

} // namespace zephlow
