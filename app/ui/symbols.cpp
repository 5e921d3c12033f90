/*
 * Turns symbol names into font glyphs and paints them as vector paths. A name goes through the
 * table to a codepoint and the codepoint to an outline centred on the origin; draw() moves a copy
 * of that outline into place, fills it and strokes its edge for heavier weights. Outlines are kept
 * per thread, so repeated draws skip the font. Menu icons come from running a drawing into pixmaps
 * at two densities.
 */
#include "ui/symbols.h"

#include "ui/fonts.h"
#include "ui/stamp.h"

#include <QBrush>
#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <unordered_map>

namespace zephlow {

namespace {

// Material glyphs leave a margin inside their em square; symbols set at the
// same size are about a fifth larger.
constexpr qreal kGlyphScale = 1.2;

// Extra outline, as a fraction of the glyph size, that stands in for weight.
qreal strokeFor(QFont::Weight weight)
{
    // Heaviest first, as the first match wins: ExtraBold gets the Bold step, and Normal or lighter
    // gets no stroke. The pen is centred on the outline, so DemiBold on a 20 pixel glyph strokes
    // 0.6 wide and adds 0.3 outside the edge.
    if (weight >= QFont::Black)
        return 0.06;
    if (weight >= QFont::Bold)
        return 0.045;
    if (weight >= QFont::DemiBold)
        return 0.03;
    if (weight >= QFont::Medium)
        return 0.015;
    return 0;
}

// A glyph's outline centred on the origin, made once per size: reading it
// from the font file costs more than drawing it.
QPainterPath outline(char32_t codepoint, qreal px)
{
    struct Key {
        char32_t codepoint;
        qint64 size;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &k, size_t seed = 0) const { return qHashMulti(seed, k.codepoint, k.size); }
    };
    thread_local std::unordered_map<Key, QPainterPath, KeyHash> cache;
    // Sizes are keyed to a 64th of a pixel: 14.4 becomes 922. Sizes that round alike share the
    // outline made for the first of them.
    const Key key{codepoint, qRound64(px * 64)};
    auto it = cache.find(key);
    if (it == cache.end()) {
        // Bounds the cache when sizes keep changing: at 128 outlines all are dropped, with no
        // tracking of age. This comes before the emplace, so the iterator taken there stays valid.
        if (cache.size() >= 128)
            cache.clear();
        const QFont font = Fonts::symbols(px);
        const QString glyph = QString::fromUcs4(&codepoint, 1);
        QPainterPath path;
        path.addText(0, 0, font, glyph);
        // Centre the glyph's em square rather than its ink, so that symbols
        // of a row share one optical centre line.
        const QFontMetricsF fm(font);
        const qreal advance = fm.horizontalAdvance(glyph);
        const qreal top = -fm.ascent();
        // The text is set with its baseline at y 0, so the middle of the em square is at height /
        // 2 - ascent: an ascent of 12 and a height of 14 put it at -5, and the glyph moves down by
        // 5.
        path.translate(-advance / 2, -(top + fm.height() / 2));
        it = cache.emplace(key, path).first;
    }
    return it->second;
}

} // namespace

const QList<Symbols::Entry> &Symbols::table()
{
    // Two names may share a glyph, but a name should stand here once, as codepoint() stops at the
    // first match. Built on the first call and then shared by all threads.
    static const QList<Entry> entries{
        {"arrow.clockwise", "refresh", 0xe5d5},
        {"arrow.down", "arrow_downward", 0xe5db},
        {"arrow.down.circle", "arrow_circle_down", 0xf181},
        {"arrow.down.right", "south_east", 0xf1e4},
        {"arrow.left.arrow.right", "swap_horiz", 0xe8d4},
        {"arrow.triangle.2.circlepath", "autorenew", 0xe863},
        {"arrow.up", "arrow_upward", 0xe5d8},
        {"arrow.up.forward", "north_east", 0xf1e1},
        {"arrow.up.forward.app", "open_in_new", 0xe89e},
        {"arrow.up.right", "north_east", 0xf1e1},
        {"arrow.uturn.backward", "undo", 0xe166},
        {"asterisk", "emergency", 0xe1eb},
        {"calendar", "calendar_today", 0xe935},
        {"calendar.badge.clock", "event_busy", 0xe615},
        {"chart.bar.xaxis", "bar_chart", 0xe26b},
        {"checkmark", "check", 0xe5ca},
        {"chevron.down", "expand_more", 0xe5cf},
        {"chevron.down.2", "keyboard_double_arrow_down", 0xead0},
        {"chevron.left", "chevron_left", 0xe5cb},
        {"chevron.right", "chevron_right", 0xe5cc},
        {"chevron.up.2", "keyboard_double_arrow_up", 0xeacf},
        {"chevron.up.chevron.down", "unfold_more", 0xe5d7},
        {"circle.fill", "circle", 0xef4a},
        {"creditcard.fill", "credit_card", 0xe870},
        {"doc.on.doc", "content_copy", 0xe14d},
        {"ellipsis", "more_horiz", 0xe5d3},
        {"exclamationmark", "priority_high", 0xe645},
        {"exclamationmark.triangle", "warning_amber", 0xf083},
        {"exclamationmark.triangle.fill", "warning", 0xe002},
        {"gearshape", "settings", 0xe8b8},
        {"hourglass", "hourglass_empty", 0xe88b},
        {"info.circle", "info_outline", 0xe88f},
        {"key.fill", "vpn_key", 0xe0da},
        {"list.bullet", "format_list_bulleted", 0xe241},
        {"lock", "lock_outline", 0xe899},
        {"lock.fill", "lock", 0xe897},
        {"minus", "remove", 0xe15b},
        {"moon.stars.fill", "nights_stay", 0xea46},
        {"pause.fill", "pause", 0xe034},
        {"play.fill", "play_arrow", 0xe037},
        {"play.rectangle", "smart_display", 0xf06a},
        {"plus", "add", 0xe145},
        {"plus.circle.fill", "add_circle", 0xe147},
        {"speaker.slash.fill", "volume_off", 0xe04f},
        {"speaker.wave.2.fill", "volume_up", 0xe050},
        {"square.and.arrow.up", "ios_share", 0xe6b8},
        {"square.stack", "layers", 0xe53b},
        {"square.stack.3d.up.fill", "layers", 0xe53b},
        {"tag", "sell", 0xf05b},
        {"xmark", "close", 0xe5cd},
    };
    return entries;
}

std::optional<char32_t> Symbols::codepoint(QStringView name)
{
    for (const Entry &e : table()) {
        if (name == QLatin1String(e.name))
            return e.codepoint;
    }
    return std::nullopt;
}

qreal Symbols::extent(qreal size)
{
    return size * kGlyphScale;
}

QPainterPath Symbols::outline(QStringView name, qreal size)
{
    const auto cp = codepoint(name);
    // Qualified because the member of the same name hides the namespace's function here.
    return cp ? zephlow::outline(*cp, extent(size)) : QPainterPath();
}

void Symbols::draw(QPainter &p, QStringView name, const QPointF &center, qreal size, QFont::Weight weight,
                   const QBrush &brush)
{
    const auto cp = codepoint(name);
    if (!cp)
        return;
    const qreal px = extent(size);
    // A copy, so moving it leaves the cached outline centred on the origin.
    QPainterPath path = zephlow::outline(*cp, px);
    path.translate(center);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Zero at regular weight. Qt draws a pen of width 0 as a one pixel line, so the strokes below
    // must stay behind stroke > 0.
    const qreal stroke = strokeFor(weight) * px;
    const QPen pen(brush, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Stamp keys its pictures by a single colour, so gradients and patterns are drawn directly.
    if (brush.style() == Qt::SolidPattern) {
        Stamp::fill(p, path, brush.color());
        if (stroke > 0)
            Stamp::stroke(p, path, pen);
    } else {
        p.fillPath(path, brush);
        if (stroke > 0)
            p.strokePath(path, pen);
    }
    p.restore();
}

QIcon Symbols::menuIcon(QStringView name, const QColor &color)
{
    constexpr qreal kSymbolSize = 12;
    return menuIcon([&](QPainter &p, const QPointF &centre) {
        draw(p, name, centre, kSymbolSize, QFont::Normal, color);
    });
}

QIcon Symbols::menuIcon(const std::function<void(QPainter &, const QPointF &)> &paint)
{
    constexpr int kSide = 16;
    QIcon icon;
    // Makes pixmaps of 16 and 32 pixels a side. With the ratio set, both are painted in the same
    // 16 unit square, centred at 8, 8.
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(kSide, kSide) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p, QPointF(kSide, kSide) / 2);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace zephlow
