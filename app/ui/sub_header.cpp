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

    // A widget, not a bare layout: centred in the row, it still takes the
    // height its wrapped lines need at the width it gets.
    auto *textBox = new QWidget(this);
    auto *texts = new QVBoxLayout(textBox);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    // Aligned, each text may grow past the one line its size hint holds.
    m_title = headerText(title, Fonts::uTitle(), Palette::primary(), textBox);
    texts->addWidget(m_title, 0, Qt::AlignTop);
    if (subtitle) {
        m_subtitle = headerText(*subtitle, Fonts::system(st.subtitleSize), Palette::secondary(), textBox);
        texts->addWidget(m_subtitle, 0, Qt::AlignTop);
    }
    row->addWidget(textBox, 0, Qt::AlignVCenter);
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
