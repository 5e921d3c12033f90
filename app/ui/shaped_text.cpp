#include "ui/shaped_text.h"

#include "ui/fonts.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace zephlow {

namespace {

// QPainter lays a box's unwrapped lines out this wide.
constexpr qreal kUnwrapped = 0x01000000;
// The alignment and wrapping flags; any other flag draws the plain way.
constexpr int kBlockFlags = Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignTop | Qt::AlignBottom
    | Qt::AlignVCenter | Qt::AlignAbsolute | Qt::TextWordWrap;

// The resolution fonts are shaped at without a device.
int defaultDpi()
{
    static const int dpi = QImage(1, 1, QImage::Format_ARGB32_Premultiplied).logicalDpiY();
    return dpi;
}

// QPainter turns a text's start into 26.6 fixed point, cutting toward zero.
qreal fixedPoint(qreal x)
{
    return qreal(int(x * 64)) / 64;
}

// Tabs, line breaks and other controls QPainter treats specially.
bool plainOnly(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x9c || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator;
    });
}

// Whether p draws the way texts were shaped for: the raster engine at the
// default resolution.
bool replays(const QPainter &p)
{
    const QPaintEngine *engine = p.paintEngine();
    return engine && engine->type() == QPaintEngine::Raster && p.device()
        && p.device()->logicalDpiY() == defaultDpi();
}

// The glyphs of one unwrapped line, placed from the start of its baseline.
QList<QGlyphRun> shapeRun(const QString &text, const QFont &font,
    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(kUnwrapped);
    line.setPosition({ 0, 0 });
    layout.endLayout();
    QList<QGlyphRun> runs = layout.glyphRuns();
    for (QGlyphRun &run : runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF &at : positions)
            at.ry() -= line.ascent();
        run.setPositions(positions);
    }
    return runs;
}

} // namespace

// ShapedText

ShapedText ShapedText::line(const QString &text, const QFont &font)
{
    ShapedText shaped;
    shaped.m_text = text;
    shaped.m_font = font;
    shaped.m_width = QFontMetricsF(font).horizontalAdvance(text);
    if (!text.isEmpty() && !plainOnly(text))
        shaped.m_pieces.append({ text, 0, shaped.m_width, shapeRun(text, font) });
    return shaped;
}

ShapedText ShapedText::tabular(const QString &text, const QFont &font)
{
    ShapedText shaped;
    shaped.m_text = text;
    shaped.m_font = font;
    shaped.m_tabular = true;
    shaped.m_width = TabularText::width(font, text);
    if (plainOnly(text))
        return shaped;
    for (TabularText::Piece &piece : TabularText::pieces(font, text))
        shaped.m_pieces.append(
            { piece.text, piece.before, piece.advance, shapeRun(piece.text, font, piece.direction) });
    return shaped;
}

void ShapedText::draw(QPainter &p, const QPointF &origin) const
{
    if (m_text.isEmpty() || p.pen().style() == Qt::NoPen)
        return;
    if (m_pieces.isEmpty() || p.layoutDirection() != Qt::LayoutDirectionAuto || !replays(p)) {
        const QFont font = p.font();
        p.setFont(m_font);
        if (m_tabular) {
            TabularText::draw(p, origin, m_font, m_text);
        } else {
            // In its own direction, as it was shaped, whatever the painter's.
            const Qt::LayoutDirection direction = p.layoutDirection();
            p.setLayoutDirection(Qt::LayoutDirectionAuto);
            p.drawText(origin, m_text);
            p.setLayoutDirection(direction);
        }
        p.setFont(font);
        return;
    }
    // The same steps as drawing each piece's text at the pen's place.
    qreal x = origin.x();
    for (const Piece &piece : m_pieces) {
        const QPointF at(fixedPoint(x + piece.before), origin.y());
        for (const QGlyphRun &run : piece.runs)
            p.drawGlyphRun(at, run);
        x += piece.advance;
    }
}

// ShapedBlock

namespace {

struct Laid {
    std::shared_ptr<QTextLayout> layout;
    QSizeF size;
};

// As QPainter lays a text out in a box: lines on whole pixels, apart by the
// font's leading, and none past the box's bottom. Wrapped, a word wider than
// the box gets lines of its own, broken anywhere.
Laid layOut(const QString &text, const QFont &font, int flags, const QSizeF &box, Qt::LayoutDirection direction)
{
    const bool wraps = flags & Qt::TextWordWrap;
    QString shown = text;
    if (wraps)
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto layout = std::make_shared<QTextLayout>(shown, font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);
    if (wraps)
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    const qreal lineWidth = wraps ? std::max<qreal>(0, box.width()) : kUnwrapped;
    const qreal leading = QFontMetricsF(font).leading();
    qreal height = -leading;
    qreal width = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(lineWidth);
        height += leading;
        height = std::ceil(height);
        line.setPosition({ 0, height });
        height += line.ascent() + line.descent();
        width = std::max(width, line.naturalTextWidth());
        if (height >= box.height())
            break;
    }
    layout->endLayout();
    return { std::move(layout), { width, std::max<qreal>(0, height) } };
}

// Draws the lines in box, aligned as flags say for a painter of direction.
void drawLaid(QPainter &p, const QRectF &box, int flags, Qt::LayoutDirection direction, const Laid &laid)
{
    flags = int(QStyle::visualAlignment(direction, Qt::Alignment(flags))) | (flags & ~kBlockFlags);
    qreal yoff = 0;
    if (flags & Qt::AlignBottom)
        yoff = box.height() - laid.size.height();
    else if (flags & Qt::AlignVCenter)
        yoff = (box.height() - laid.size.height()) / 2;
    qreal xoff = 0;
    if (flags & Qt::AlignRight)
        xoff = box.width() - laid.size.width();
    else if (flags & Qt::AlignHCenter)
        xoff = (box.width() - laid.size.width()) / 2;
    const bool clips = !box.contains(QRectF(box.x() + xoff, box.y() + yoff, laid.size.width(), laid.size.height()));
    if (clips) {
        p.save();
        p.setClipRect(box, Qt::IntersectClip);
    }
    for (int i = 0; i < laid.layout->lineCount(); ++i) {
        const QTextLine line = laid.layout->lineAt(i);
        const qreal advance = line.horizontalAdvance();
        xoff = 0;
        if (flags & Qt::AlignRight)
            xoff = box.width() - advance;
        else if (flags & Qt::AlignHCenter)
            xoff = (box.width() - advance) / 2;
        line.draw(&p, QPointF(box.x() + xoff, box.y() + yoff));
    }
    if (clips)
        p.restore();
}

} // namespace

ShapedBlock ShapedBlock::make(
    const QString &text, const QFont &font, int flags, const QSizeF &box, Qt::LayoutDirection direction)
{
    ShapedBlock block;
    block.m_text = text;
    block.m_font = font;
    block.m_flags = flags;
    block.m_box = box;
    block.m_direction = direction;
    if (text.isEmpty() || (flags & ~kBlockFlags))
        return block;
    // An unwrapped line is laid out as wide as QPainter lays it, which only
    // a left-to-right text takes from its start. QPainter cannot break a
    // word anywhere, so a wrapped text is always laid out here.
    if (!(flags & Qt::TextWordWrap) && (plainOnly(text) || text.isRightToLeft()))
        return block;
    Laid laid = layOut(text, font, flags, box, direction);
    block.m_layout = std::move(laid.layout);
    block.m_size = laid.size;
    return block;
}

QSizeF ShapedBlock::wrappedSize(const QString &text, const QFont &font, qreal width)
{
    if (text.isEmpty())
        return {};
    return layOut(text, font, Qt::TextWordWrap, { width, kUnwrapped }, Qt::LayoutDirectionAuto).size;
}

bool ShapedBlock::fits(
    const QString &text, const QFont &font, int flags, const QSizeF &box, Qt::LayoutDirection direction) const
{
    return box == m_box && flags == m_flags && direction == m_direction && text == m_text && font == m_font;
}

void ShapedBlock::draw(QPainter &p, const QRectF &box) const
{
    if (m_text.isEmpty() || p.pen().style() == Qt::NoPen)
        return;
    const Qt::LayoutDirection direction = p.layoutDirection();
    if (m_layout && box.size() == m_box && direction == m_direction && replays(p)) {
        drawLaid(p, box, m_flags, direction, { m_layout, m_size });
        return;
    }
    if (m_flags & Qt::TextWordWrap) {
        // Laid out again, for this box and device, in the painter's direction
        // as QPainter would.
        const QFont font = p.device() ? QFont(m_font, p.device()) : m_font;
        drawLaid(p, box, m_flags, direction, layOut(m_text, font, m_flags, box.size(), direction));
        return;
    }
    const QFont font = p.font();
    p.setFont(m_font);
    p.drawText(box, m_flags, m_text);
    p.setFont(font);
}

} // namespace zephlow
