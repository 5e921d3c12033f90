// A titled figure card with a detail line that shortens itself to fit, an
// optional chevron and a hover highlight for tiles that open a screen.
#pragma once

#include "screens/common/rolling_figure.h"
#include "ui/buttons.h"
#include "ui/paint_cache.h"
#include "ui/palette.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;

namespace zephlow {

struct PaintContext;

struct StatTileStyle {
    qreal radius = 14;
    qreal paddingX = 10;
    qreal paddingY = 9;
    qreal spacing = 3;
    qreal titleSize = 10.5;
    qreal valueSize = 16;
    // The figure shrinks down to this part of its size before it is cut.
    qreal valueMinScale = 0.6;
    qreal detailSize = 10;
    qreal chevronSize = 8;
    qreal hoverOpacity = 0.04;
};

struct StatTile {
    using Style = StatTileStyle;

    QString title;
    QString value;
    // Alternatives for the detail line, longest first.
    QStringList details;
    // None: the faint text colour.
    std::optional<ThemeColor> detailColor;
    // None: the primary text colour.
    std::optional<ThemeColor> valueColor;
    bool chevron = false;
    // The value's short form ("$19.8M"), shown when the value does not fit.
    QString valueShort;

    struct Layout {
        QRectF title;
        QRectF chevron;
        QRectF value;
        qreal valueFontSize = 16;
        // The figure as drawn: shrunk to fit, cut with "…" only at the floor.
        QString valueText;
        qreal valueWidth = 0;
        // Where each character of valueText starts, for rolling digits.
        QList<qreal> valueAdvances;
        QRectF detail;
        // The alternative that fits, else the last one, and that as drawn
        // (cut in reading order).
        QString detailText;
        QString detailShown;
        qreal height = 0;
    };

    [[nodiscard]] static QFont titleFont(const Style &st = {});
    [[nodiscard]] static QFont valueFont(qreal size, const Style &st = {});
    [[nodiscard]] QFont detailFont(const Style &st = {}) const;
    [[nodiscard]] Layout layout(qreal width, const Style &st = {}) const;
    [[nodiscard]] qreal height(const Style &st = {}) const;
    // Draws in r what layout(r.width()) placed. Redacted: neutral blocks
    // where the texts would be, for a placeholder. roll: the figure's digits
    // on their way in from another value.
    void paint(QPainter &p, const QRectF &r, const Layout &l, const PaintContext &ctx, bool hover,
               bool redacted = false, const Style &st = {}, const FigureRoll *roll = nullptr) const;

    bool operator==(const StatTile &) const = default;
};

class SpringMotion;

// A tile on screen. With a chevron it is a button that highlights under the
// pointer; without one it takes no clicks and never highlights.
class StatTileView : public KitButton
{
    Q_OBJECT

public:
    explicit StatTileView(StatTile tile = {}, QWidget *parent = nullptr);

    [[nodiscard]] const StatTile &tile() const { return m_tile; }
    // Where the tile's parts go at the current width.
    [[nodiscard]] const StatTile::Layout &tileLayout() const { return m_layout; }
    // With roll (an animated change), a new figure rolls its changed digits
    // in; otherwise it shows at once.
    void setTile(StatTile tile, bool roll = false);
    [[nodiscard]] bool redacted() const { return m_redacted; }
    void setRedacted(bool redacted);
    [[nodiscard]] const FigureRoll &roll() const { return m_roll; }
    [[nodiscard]] SpringMotion *motion() const { return m_motion; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    FocusShape focusShape() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    StatTile m_tile;
    StatTile::Layout m_layout;
    bool m_redacted = false;
    FigureRoll m_roll;
    SpringMotion *m_motion = nullptr;
    PaintCache m_cache;
};

} // namespace zephlow
