/*
 * Measures and paints the small capsules, discs and tiles that mark modes, facts, accounts,
 * amounts and trends. Each mark is a plain value: sizeHint() adds up paddings and text advance,
 * and paint() lays out the same box from the given top-left point. The two must therefore use the
 * same style, font and text, or the text no longer fits its capsule. Shadows and fills go down
 * first, then outlines, then symbols and text. State changes on the painter sit between save and
 * restore, so the caller gets it back unchanged.
 */
#include "ui/badges.h"

#include "core/bidi_text.h"
#include "core/icu_text.h"
#include "core/money.h"
#include "ui/elided_text.h"
#include "ui/fact_look.h"
#include "ui/fonts.h"
#include "ui/shapes.h"
#include "ui/stamp.h"
#include "ui/symbols.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <unicode/numberformatter.h>

namespace zephlow {

// Fails the build when a mark loses equality or can no longer be measured and painted without
// naming a style. AppMark passes through its overload that takes a Scheme.
static_assert(Mark<ModeBadge> && Mark<FactIcon> && Mark<AccountTag> && Mark<AccountDot> && Mark<MRRChip> &&
              Mark<TrendPill> && Mark<AppMark>);

namespace {

// A fraction, not a percentage: 10.0 is 1000 %, from which percent() stops giving exact figures.
constexpr double kPercentCeiling = 10.0;

// The gradient runs between the rectangle's own coordinates, so it must be made from the box that
// is filled: a box at y 20 and 30 high shades from 20 to 50.
QLinearGradient verticalGradient(const QRectF &r, const QColor &top, const QColor &bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

QFont trackedFont(qreal px, qreal tracking)
{
    QFont f = Fonts::system(px, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return f;
}

// Baseline that centres a line of text vertically in a box.
qreal centredBaseline(const QFontMetricsF &fm, const QRectF &box)
{
    // With a centre at 9, ascent 10 and descent 2 the baseline is 13, so the line spans 3 to 15,
    // as far above the centre as below.
    return box.center().y() + (fm.ascent() - fm.descent()) / 2;
}

// Shared by MRRChip's sizeHint() and shape(), so that the measured and the drawn label have one
// font.
QFont chipFont(qreal px)
{
    return Fonts::rounded(px, QFont::DemiBold);
}

} // namespace

// ModeBadge

QString ModeBadge::label(Mode mode)
{
    switch (mode) {
    case Mode::live:
        return QStringLiteral("LIVE");
    case Mode::test:
        return QStringLiteral("TEST");
    case Mode::mixed:
        return QStringLiteral("LIVE + TEST");
    }
    // Reached only by a value outside the enumerators; the switch has no default, which lets a
    // compiler warn when a mode is added without a label.
    return {};
}

// Mixed counts as not live and takes the same orange as test.
const ThemeColor &ModeBadge::tint() const
{
    return mode == Mode::live ? Palette::green() : Palette::orange();
}

// With the default style the width is 6 + 6 + 4 + 7 = 23 plus the label; the height does not
// depend on the font.
QSizeF ModeBadge::sizeHint(const Style &st) const
{
    const QFontMetricsF fm(trackedFont(st.fontSize, st.tracking));
    return {st.leading + st.dot + st.spacing + fm.horizontalAdvance(label(mode)) + st.trailing, st.height};
}

void ModeBadge::paint(QPainter &p, const QPointF &at, Scheme scheme, const Style &st) const
{
    // Repeats the test in tint(); the two must stay alike, or the dot and the text would show
    // different colours.
    const Palette::Hue &hue = mode == Mode::live ? Palette::greenHue() : Palette::orangeHue();
    const QRectF box(at, sizeHint(st));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    Stamp::fill(p, Shapes::capsule(box), tint().at(scheme, st.fillOpacity));
    Shapes::strokeInside(p, box, st.strokeWidth, tint().at(scheme, st.strokeOpacity), Shapes::capsule);

    const QRectF dot(box.left() + st.leading, box.center().y() - st.dot / 2, st.dot, st.dot);
    // The glow goes first so that the solid dot covers its middle.
    Shapes::shadow(p, Shapes::circle(dot), hue.bottom.at(scheme, st.glowOpacity), st.glowRadius, {});
    p.fillPath(Shapes::circle(dot), hue.bottom.at(scheme));

    const QFont font = trackedFont(st.fontSize, st.tracking);
    const QFontMetricsF fm(font);
    p.setFont(font);
    p.setPen(tint().at(scheme));
    // The label starts after leading, dot and spacing, 16 pixels in by default, which leaves the
    // trailing space sizeHint() counted.
    p.drawText(QPointF(dot.right() + st.spacing, centredBaseline(fm, box)), label(mode));
    p.restore();
}

// FactIcon

void FactIcon::paint(QPainter &p, const QPointF &at, Scheme scheme, const Style &st) const
{
    const Palette::Hue &hue = FactLook::hue(kind);
    const QRectF box(at, QSizeF(size, size));
    const QPainterPath disc = Shapes::circle(box);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    Shapes::shadow(p, disc, hue.bottom.at(scheme, st.shadowOpacity), st.shadowRadius, {0, st.shadowOffset});
    p.fillPath(disc, verticalGradient(box, hue.top.at(scheme), hue.bottom.at(scheme)));
    Shapes::strokeInside(p, box, st.rimWidth, QColor(255, 255, 255, qRound(255 * st.rimOpacity)),
                         Shapes::circle);
    const QString symbol = FactLook::symbol(kind);
    // The symbol is drawn twice: a faint black copy half a pixel lower, then the white one over
    // it. The other order would dirty the white.
    Symbols::draw(p, symbol, box.center() + QPointF(0, st.symbolShadowOffset), symbolSize(st), QFont::Bold,
                  QColor(0, 0, 0, qRound(255 * st.symbolShadowOpacity)));
    Symbols::draw(p, symbol, box.center(), symbolSize(st), QFont::Bold, Qt::white);
    p.restore();
}

// AccountTag

QSizeF AccountTag::sizeHint(const Style &st) const
{
    const QFontMetricsF fm(Fonts::system(st.fontSize, QFont::DemiBold));
    return {fm.horizontalAdvance(name) + 2 * st.padding, st.height};
}

namespace {

// Whether a cut of a name shows any of it, more than the ellipsis.
bool showsSome(const QString &shown)
{
    // Format characters, such as direction marks and isolates, have no ink, so a cut made of them
    // and "…" counts as showing nothing. So does an empty string.
    return std::any_of(shown.cbegin(), shown.cend(), [](QChar c) {
        return c != QChar(0x2026) && !c.isSpace() && c.category() != QChar::Other_Format;
    });
}

} // namespace

// Walks the cuts from the last one back and measures the first that shows some of the name. The
// result is capped at the whole tag's width, because a short name can be narrower than its own cut
// with "…": a whole of 20 against a cut of 22 gives 20. With no usable cut the whole width stands.
qreal AccountTag::leastWidth(const Style &st) const
{
    const qreal whole = sizeHint(st).width();
    const QList<BidiText::Cut> cuts = BidiText::cuts(name, false);
    for (auto cut = cuts.crbegin(); cut != cuts.crend(); ++cut)
        if (const QString shown = cut->of(name); showsSome(shown))
            return std::min(whole, AccountTag{shown}.sizeHint(st).width());
    return whole;
}

// A width of 60 leaves 50 for the text after both paddings, and a width below the paddings leaves
// 0. The extra 0.5 keeps rounding from cutting a name that was given exactly its measured width.
std::optional<AccountTag> AccountTag::fitted(qreal width, const Style &st) const
{
    const QFontMetricsF fm(Fonts::system(st.fontSize, QFont::DemiBold));
    const QString shown = ElidedText::line(name, fm, std::max<qreal>(0, width - 2 * st.padding) + 0.5);
    if (!showsSome(shown))
        return std::nullopt;
    // The new tag holds the cut name, so its sizeHint() measures what is shown and may be narrower
    // than the width asked for.
    return AccountTag{shown, color};
}

// Draws the name as it is, without cutting; where room is short, paint the tag that fitted()
// returns.
void AccountTag::paint(QPainter &p, const QPointF &at, Scheme scheme, const Style &st) const
{
    const Palette::Hue &hue = Palette::account(color);
    const QRectF box(at, sizeHint(st));
    const QFont font = Fonts::system(st.fontSize, QFont::DemiBold);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    Stamp::fill(p, Shapes::capsule(box), hue.bottom.at(scheme, st.fillOpacity));
    p.setFont(font);
    p.setPen(hue.text.at(scheme));
    // In the name's own direction: a cut right-to-left name has its "…" at
    // its left.
    p.setLayoutDirection(Qt::LayoutDirectionAuto);
    p.drawText(QPointF(box.left() + st.padding, centredBaseline(QFontMetricsF(font), box)), name);
    p.restore();
}

// AccountDot

void AccountDot::paint(QPainter &p, const QPointF &at, Scheme scheme) const
{
    // The same lookup as AccountTag's, so a dot and a tag with the same colour number match.
    const Palette::Hue &hue = Palette::account(color);
    const QRectF box(at, QSizeF(size, size));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Shapes::circle(box), verticalGradient(box, hue.top.at(scheme), hue.bottom.at(scheme)));
    p.restore();
}

// MRRChip

const ThemeColor &MRRChip::tint() const
{
    return positive ? Palette::green() : Palette::red();
}

// Measured by the tabular helper because shape() builds the label as tabular text; a plain advance
// could differ from what is drawn.
QSizeF MRRChip::sizeHint(const Style &st) const
{
    return {TabularText::width(chipFont(st.fontSize), label()) + 2 * st.padding, st.height};
}

// Shapes the label anew on each call; a chip painted every frame should keep the result of shape()
// instead.
void MRRChip::paint(QPainter &p, const QPointF &at, Scheme scheme, const Style &st) const
{
    paint(p, at, scheme, shape(st), st);
}

// Keeps what depends on text, sign and font, but no colours. A scheme change needs no new shape; a
// change of text, suffix, sign or style does.
MRRChip::Shaped MRRChip::shape(const Style &st) const
{
    const QFont font = chipFont(st.fontSize);
    const QFontMetricsF fm(font);
    return {sizeHint(st), ShapedText::tabular(label(), font), fm.ascent(), fm.descent(), positive};
}

// Size and metrics come from the shaped chip, but padding and opacity from the style, so pass the
// style that shape() was given.
void MRRChip::paint(QPainter &p, const QPointF &at, Scheme scheme, const Shaped &shaped, const Style &st)
{
    const QRectF box(at, shaped.size);
    const ThemeColor &tint = shaped.positive ? Palette::green() : Palette::red();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    Stamp::fill(p, Shapes::capsule(box), tint.at(scheme, st.fillOpacity));
    p.setPen(tint.at(scheme));
    shaped.label.draw(p, QPointF(box.left() + st.padding, box.center().y() + (shaped.ascent - shaped.descent) / 2));
    p.restore();
}

// TrendPill

QString TrendPill::percent(double fraction)
{
    // NaN must be caught first: it compares false with the ceiling and would go on to the
    // formatter. Infinity does stop at the ceiling.
    if (std::isnan(fraction))
        return {};
    if (fraction >= kPercentCeiling)
        return QStringLiteral(">999%");
    UErrorCode status = U_ZERO_ERROR;
    // Making a formatter costs more than the rest of a pill's layout; the
    // headline asks for its percent on every change.
    thread_local std::optional<std::pair<icu::Locale, icu::number::LocalizedNumberFormatter>> made;
    const icu::Locale locale = Money::numberLocale();
    // The formatter is kept per thread, so it needs no lock, and is rebuilt only when the number
    // locale changes. The percent unit adds just the sign, hence the scale by 10²: 0.256 becomes
    // 25.6 and is rounded to 26%.
    if (!made || made->first != locale)
        made.emplace(locale, icu::number::NumberFormatter::withLocale(locale)
                                 .unit(icu::NoUnit::percent())
                                 .scale(icu::number::Scale::powerOfTen(2))
                                 .precision(icu::number::Precision::integer()));
    // ICU calls pass an earlier failure along in status, so one check after both is enough.
    const icu::UnicodeString text = made->second.formatDouble(fraction, status).toString(status);
    if (U_FAILURE(status))
        return {};
    return fromIcu(text);
}

// Guards the dereference of change in up(), sizeHint() and paint(). An infinite change is visible
// and reads ">999%".
bool TrendPill::visible() const
{
    // A change that is not a number has nothing to compare either.
    return change && !std::isnan(*change);
}

// Zero counts as up. A hidden pill would get the down arrow and red, so symbol and tint mean
// something only while visible() holds.
QString TrendPill::symbol() const
{
    return up() ? QStringLiteral("arrow.up.right") : QStringLiteral("arrow.down.right");
}

const ThemeColor &TrendPill::tint() const
{
    return up() ? Palette::green() : Palette::red();
}

// The text is that of the absolute change: -0.25 reads "25%", and arrow and colour alone tell the
// direction. A hidden pill takes no room.
QSizeF TrendPill::sizeHint(const Style &st) const
{
    if (!visible())
        return {0, 0};
    const QFontMetricsF fm(Fonts::system(st.fontSize, QFont::DemiBold));
    return {2 * st.padding + Symbols::extent(st.arrowSize) + st.spacing +
                fm.horizontalAdvance(percent(std::abs(*change))),
            st.height};
}

void TrendPill::paint(QPainter &p, const QPointF &at, Scheme scheme, const Style &st) const
{
    if (!visible())
        return;
    const QRectF box(at, sizeHint(st));
    const QFont font = Fonts::system(st.fontSize, QFont::DemiBold);
    const qreal arrow = Symbols::extent(st.arrowSize);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    Stamp::fill(p, Shapes::capsule(box), tint().at(scheme, st.fillOpacity));
    // The symbol is placed by its centre, hence half its extent; the text below starts after the
    // full extent, as sizeHint() counted it.
    Symbols::draw(p, symbol(), QPointF(box.left() + st.padding + arrow / 2, box.center().y()), st.arrowSize,
                  QFont::Bold, tint().at(scheme));
    p.setFont(font);
    p.setPen(tint().at(scheme));
    p.drawText(QPointF(box.left() + st.padding + arrow + st.spacing, centredBaseline(QFontMetricsF(font), box)),
               percent(std::abs(*change)));
    p.restore();
}

// AppMark

const std::optional<QImage> &AppMark::icon()
{
    // Runs once, on first use, and a failed load is remembered too. The reference returned stays
    // valid between calls.
    static const std::optional<QImage> image = []() -> std::optional<QImage> {
        QImage loaded(QStringLiteral(":/zephlow/ZephlowIcon.png"));
        if (loaded.isNull())
            return std::nullopt;
        return loaded;
    }();
    return image;
}

// At size 52 the icon's side is 52 × 1024 / 824, about 64.6, so it reaches some 6.3 pixels past
// the mark on each side. sizeHint() still says 52, so a clip to that box would cut the icon.
QRectF AppMark::iconRect(const QPointF &at, const Style &st) const
{
    const qreal side = size * st.iconOverhang;
    const QPointF centre = at + QPointF(size / 2, size / 2);
    return {centre.x() - side / 2, centre.y() - side / 2, side, side};
}

void AppMark::paint(QPainter &p, const QPointF &at, const QImage *image, const Style &st) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (image) {
        p.drawImage(iconRect(at, st), *image);
        // This branch leaves early and needs its own restore to match the save above.
        p.restore();
        return;
    }
    const QRectF box(at, QSizeF(size, size));
    const QPainterPath tile = Shapes::rounded(box, cornerRadius(st));
    Shapes::shadow(p, tile, QColor(0, 0, 0, qRound(255 * st.shadowOpacity)), st.shadowRadius,
                   {0, st.shadowOffset});
    // The tile's colours are fixed, since this overload gets no scheme.
    p.fillPath(tile, verticalGradient(box, ThemeColor::hex(0xFCFAF4), ThemeColor::hex(0xEFE8DA)));
    Shapes::strokeInside(p, box, st.rimWidth, QColor(255, 255, 255, qRound(255 * st.rimOpacity)),
                         [&st, this](const QRectF &r) { return Shapes::rounded(r, cornerRadius(st)); });
    const qreal symbol = size * st.symbolScale;
    const qreal extent = Symbols::extent(symbol);
    // The gradient spans the symbol's box, not the tile's, so that the symbol gets the whole range
    // from light to dark.
    const QRectF glyphBox(box.center().x() - extent / 2, box.center().y() - extent / 2, extent, extent);
    Symbols::draw(p, u"asterisk", box.center(), symbol, QFont::Black,
                  verticalGradient(glyphBox, ThemeColor::hex(0xFCD34D), ThemeColor::hex(0xF59E0B)));
    p.restore();
}

} // namespace zephlow
