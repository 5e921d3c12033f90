/*
 * Paints a fact icon from an image that is rendered on the first request for its key and kept in a
 * function-local map for later requests with the same key.
 */
#include "screens/common/icon_cache.h"

#include "ui/badges.h"
#include "ui/paint_context.h"
#include "ui/render_image.h"

#include <QImage>
#include <QPainter>

#include <map>
#include <tuple>

namespace zephlow {

namespace {

// Room around the icon for its shadow.
constexpr qreal kMargin = 4;

// Kind, scheme, and size and density in hundredths.
using Key = std::tuple<int, int, qint64, qint64>;

} // namespace

void IconCache::paintFactIcon(QPainter &p, FactKind kind, qreal size, const QPointF &at, const PaintContext &ctx)
{
    static std::map<Key, QImage> images;
    const qreal dpr = std::max<qreal>(1, p.device() ? p.device()->devicePixelRatioF() : ctx.devicePixelRatio);
    // Rounded to whole hundredths, so keys compare as integers: size 16 at density 1.25 gives 1600
    // and 125, and a size of 16.001 shares that image.
    const Key key{int(kind), int(ctx.scheme), qRound64(size * 100), qRound64(dpr * 100)};
    auto it = images.find(key);
    if (it == images.end()) {
        const PaintContext drawn{ctx.scheme, dpr};
        it = images.emplace(key, renderToImage(QSizeF(size + 2 * kMargin, size + 2 * kMargin), drawn,
                                              [&](QPainter &q, const PaintContext &c) {
                                                  FactIcon{kind, size}.paint(q, QPointF(kMargin, kMargin), c.scheme);
                                              })).first;
    }
    // The image begins kMargin before the icon, so it is shifted back to put the icon itself at
    // the point.
    p.drawImage(QPointF(at.x() - kMargin, at.y() - kMargin), it->second);
}

} // namespace zephlow
