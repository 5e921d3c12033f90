// The card "While you were away": what happened in the selected accounts
// while the application was not running, dismissable, opening the activity.
#pragma once

#include "core/calendar.h"
#include "core/fact.h"
#include "store/away_summary.h"
#include "ui/buttons.h"
#include "ui/paint_cache.h"
#include "ui/palette.h"

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QPainter;

namespace zephlow {

struct PaintContext;

struct AwayCardStyle {
    qreal radius = 16;
    qreal bottomInset = 10;
    qreal headerLeading = 12;
    qreal headerTrailing = 4;
    qreal headerTop = 6;
    qreal headerSpacing = 6;
    qreal headerMinGap = 4; // before the dismiss button
    qreal symbolSize = 11;
    qreal titleSize = 12.5;
    qreal sinceSize = 11;
    qreal dismissSize = 26;
    qreal dismissSymbol = 9;
    qreal dismissDrop = 1;
    qreal gridInsetX = 8;
    qreal gridTop = 6;
    qreal gridSpacing = 6;
    qreal tileIcon = 22;
    qreal tileSpacing = 8;
    qreal tileInsetX = 6;
    qreal tileInsetY = 5;
    qreal tileRadius = 8;
    qreal tileFill = 0.08;
    qreal countSize = 15;
    qreal captionSize = 11.5;
    qreal footerInsetX = 12;
    qreal footerTop = 9;
    qreal figureTitleSize = 10.5;
    qreal figureValueSize = 13;
    qreal figureTrailing = 18;
    qreal linkSize = 11;
    qreal linkMinGap = 12; // between the last figure and the link
};

struct AwayCard {
    using Style = AwayCardStyle;

    struct Tile {
        FactKind kind = FactKind::signup;
        ThemeColor tint;
        QString count;
        QString caption;
        bool operator==(const Tile &) const = default;
    };
    struct Figure {
        QString title;
        QString value;
        ThemeColor color;
        QString valueShort; // its short form, when it has one
        bool operator==(const Figure &) const = default;
    };

    QString since;
    QList<Tile> tiles;
    // Payments, then MRR; only those that are not nothing.
    QList<Figure> figures;

    [[nodiscard]] static AwayCard of(const AwaySummary &summary, const QDateTime &now,
                                     const Calendar &calendar = Calendar::current());
    // "since 09:41" today, else with the full date.
    [[nodiscard]] static QString sinceText(const QDateTime &since, const QDateTime &now,
                                           const Calendar &calendar = Calendar::current());
    [[nodiscard]] static FactKind kind(AwaySummary::Group group);
    [[nodiscard]] static const ThemeColor &tint(AwaySummary::Group group);

    struct Layout {
        QRectF header;
        // The moon, the title and the since text stand on one baseline.
        qreal baseline = 0;
        QPointF symbol; // the moon's centre
        qreal titleX = 0;
        qreal sinceX = 0;
        QString shownSince;
        QRectF dismiss;
        QList<QRectF> tiles;
        QRectF footer;
        // The figures as drawn, whole, short or cut to stay clear of the
        // link (empty for one left out), and where each column starts.
        QStringList figuresShown;
        QList<qreal> figureX;
        QRectF link; // "See activity" and its chevron
        qreal height = 0;
    };
    [[nodiscard]] bool hasFooter() const { return !figures.isEmpty(); }
    [[nodiscard]] Layout layout(qreal width, const Style &st = {}) const;
    void paint(QPainter &p, const QRectF &r, const PaintContext &ctx, bool hovering, ButtonState dismiss,
               const Style &st = {}) const;
    // The same with a layout made beforehand for r's width.
    void paint(QPainter &p, const Layout &l, const QRectF &r, const PaintContext &ctx, bool hovering,
               ButtonState dismiss, const Style &st = {}) const;

    bool operator==(const AwayCard &) const = default;
};

// One Tab stop with two places, as it reads: the card, which Return or
// Space opens, then its dismiss button.
class AwayCardView : public QWidget, public FocusShaped
{
    Q_OBJECT

public:
    enum class Part { card, dismiss };

    explicit AwayCardView(QWidget *parent = nullptr);

    [[nodiscard]] const AwayCard &card() const { return m_card; }
    void setCard(AwayCard card);
    // How far the card has gone on its way out: it fades and rises by its
    // height; 0 is in place.
    void setLeaving(qreal progress);
    [[nodiscard]] qreal leaving() const { return m_leaving; }
    [[nodiscard]] ButtonState dismissState() const { return m_dismiss; }
    // Where the keys are.
    [[nodiscard]] Part part() const { return m_part; }
    FocusShape focusShape() const override;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void opened();
    void dismissed();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void moveTo(Part part);
    // Made once per card and width, read by painting and hit-testing.
    const AwayCard::Layout &cardLayout() const;

    AwayCard m_card;
    mutable std::optional<AwayCard::Layout> m_layout;
    mutable int m_layoutWidth = -1;
    Part m_part = Part::card;
    bool m_hovering = false;
    ButtonState m_dismiss;
    qreal m_leaving = 0;
    PaintCache m_cache;
};

} // namespace zephlow
