#include "ui/text.h"

#include "ui/fonts.h"

#include <QFontMetricsF>
#include <QPainter>

namespace zephlow {

namespace {

constexpr QChar kEllipsis(0x2026);

qreal advance(const TextModel &model, const QString &text)
{
    return model.tabular ? TabularText::width(model.font, text) : QFontMetricsF(model.font).horizontalAdvance(text);
}

} // namespace

TextLineLayout layoutLine(const TextModel &model, qreal width)
{
    const QFontMetricsF fm(model.font);
    TextLineLayout l;
    l.ascent = fm.ascent();
    l.descent = fm.descent();
    const qreal whole = advance(model, model.text);
    l.shown = whole <= width || model.tabular ? model.text : fm.elidedText(model.text, Qt::ElideRight, width);
    l.size = {std::min(whole, width), fm.height()};
    return l;
}

TextBlockLayout layoutBlock(const TextModel &model, qreal width)
{
    const QFontMetricsF fm(model.font);
    const QRectF bounds = fm.boundingRect(QRectF(0, 0, width, 1e6), int(model.alignment | Qt::TextWordWrap), model.text);
    return {{std::min(bounds.width(), width), model.text.isEmpty() ? 0 : bounds.height()}};
}

void paintLine(QPainter &p, const QRectF &rect, const TextModel &model, const TextLineLayout &layout,
               const PaintContext &context)
{
    p.setPen(context.color(model.color));
    p.setFont(model.font);
    if (!model.tabular) {
        p.drawText(rect, int(model.alignment), layout.shown);
        return;
    }
    qreal baseline = rect.top() + layout.ascent;
    if (model.alignment & Qt::AlignVCenter)
        baseline = rect.center().y() + (layout.ascent - layout.descent) / 2;
    else if (model.alignment & Qt::AlignBottom)
        baseline = rect.bottom() - layout.descent;
    qreal x = rect.left();
    const qreal width = advance(model, layout.shown);
    if (model.alignment & Qt::AlignRight)
        x = rect.right() - width;
    else if (model.alignment & Qt::AlignHCenter)
        x = rect.center().x() - width / 2;
    TabularText::draw(p, {x, baseline}, model.font, layout.shown);
}

void paintBlock(QPainter &p, const QRectF &rect, const TextModel &model, const PaintContext &context)
{
    p.setPen(context.color(model.color));
    p.setFont(model.font);
    p.drawText(rect, int(model.alignment | Qt::TextWordWrap), model.text);
}

TextLine::TextLine(TextModel model, QWidget *parent)
    : ModelView(std::move(model), parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TextLine::setText(const QString &text)
{
    TextModel m = model();
    m.text = text;
    setModel(std::move(m));
}

QSize TextLine::minimumSizeHint() const
{
    const QFontMetricsF fm(model().font);
    return ceilSize({fm.horizontalAdvance(kEllipsis), fm.height()});
}

TextLineLayout TextLine::makeLayout(const TextModel &model, qreal width) const
{
    return layoutLine(model, width);
}

void TextLine::paint(QPainter &p, const TextLineLayout &layout, const PaintContext &context)
{
    paintLine(p, QRectF(rect()), model(), layout, context);
}

TextBlock::TextBlock(TextModel model, QWidget *parent)
    : ModelView(std::move(model), parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TextBlock::setText(const QString &text)
{
    TextModel m = model();
    m.text = text;
    setModel(std::move(m));
}

TextBlockLayout TextBlock::makeLayout(const TextModel &model, qreal width) const
{
    return layoutBlock(model, width);
}

void TextBlock::paint(QPainter &p, const TextBlockLayout &, const PaintContext &context)
{
    paintBlock(p, QRectF(rect()), model(), context);
}

QString menuText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace zephlow
