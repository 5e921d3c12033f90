// Small marks: key mode, fact kind, account, MRR amount, trend, app mark.
// Each is a value that measures itself and paints at a top-left point: a Mark.
#pragma once

#include "core/fact.h"
#include "ui/palette.h"
#include "ui/shaped_text.h"

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <concepts>
#include <optional>

class QPainter;

namespace zephlow {

// A small value that measures itself and paints at a top-left point.
template<class M>
concept Mark = std::equality_comparable<M> && requires(const M &m, QPainter &p, QPointF at, Scheme s) {
    { m.sizeHint() } -> std::convertible_to<QSizeF>;
    m.paint(p, at, s);
};

struct ModeBadgeStyle {
    qreal height = 18;
    qreal dot = 6;
    qreal spacing = 4;
    qreal leading = 6;
    qreal trailing = 7;
    qreal fontSize = 9.5;
    qreal tracking = 0.5;
    qreal fillOpacity = 0.13;
    qreal strokeOpacity = 0.3;
    qreal strokeWidth = 0.5;
    qreal glowOpacity = 0.7;
    qreal glowRadius = 2.5;
};

struct ModeBadge {
    enum class Mode { live, test, mixed };
    using Style = ModeBadgeStyle;

    Mode mode = Mode::live;

    [[nodiscard]] static QString label(Mode mode);
    [[nodiscard]] const ThemeColor &tint() const;
    [[nodiscard]] QSizeF sizeHint(const Style &st = {}) const;
    void paint(QPainter &p, const QPointF &at, Scheme scheme, const Style &st = {}) const;
    bool operator==(const ModeBadge &) const = default;
};

struct FactIconStyle {
    qreal symbolScale = 0.42;
    qreal rimOpacity = 0.18;
    qreal rimWidth = 0.5;
    qreal symbolShadowOpacity = 0.15;
    qreal symbolShadowOffset = 0.5;
    qreal shadowOpacity = 0.28;
    qreal shadowRadius = 2;
    qreal shadowOffset = 1;
};

struct FactIcon {
    using Style = FactIconStyle;

    FactKind kind = FactKind::payment;
    qreal size = 30;

    [[nodiscard]] qreal symbolSize(const Style &st = {}) const { return size * st.symbolScale; }
    [[nodiscard]] QSizeF sizeHint() const { return {size, size}; }
    void paint(QPainter &p, const QPointF &at, Scheme scheme, const Style &st = {}) const;
    bool operator==(const FactIcon &) const = default;
};

// An account's name in a small capsule of the account's colour.
struct AccountTagStyle {
    qreal height = 15;
    qreal padding = 5;
    qreal fontSize = 9.5;
    qreal fillOpacity = 0.13;
};

struct AccountTag {
    using Style = AccountTagStyle;

    QString name;
    qint64 color = 0;

    [[nodiscard]] QSizeF sizeHint(const Style &st = {}) const;
    // The narrowest the tag gets and still shows a letter of its name.
    [[nodiscard]] qreal leastWidth(const Style &st = {}) const;
    // The tag with its name cut at the end to fit a capsule width wide;
    // nothing when not a letter fits, rather than an empty capsule or one
    // that holds only "…".
    [[nodiscard]] std::optional<AccountTag> fitted(qreal width, const Style &st = {}) const;
    void paint(QPainter &p, const QPointF &at, Scheme scheme, const Style &st = {}) const;
    bool operator==(const AccountTag &) const = default;
};

struct AccountDot {
    qint64 color = 0;
    qreal size = 8;

    [[nodiscard]] QSizeF sizeHint() const { return {size, size}; }
    void paint(QPainter &p, const QPointF &at, Scheme scheme) const;
    bool operator==(const AccountDot &) const = default;
};

struct MRRChipStyle {
    qreal height = 18;
    qreal padding = 6;
    qreal fontSize = 10.5;
    qreal fillOpacity = 0.12;
};

// An already formatted MRR amount, green or red, never cut.
struct MRRChip {
    using Style = MRRChipStyle;

    QString text;
    bool positive = true;
    QString suffix;

    [[nodiscard]] QString label() const { return text + suffix; }
    [[nodiscard]] const ThemeColor &tint() const;
    [[nodiscard]] QSizeF sizeHint(const Style &st = {}) const;
    void paint(QPainter &p, const QPointF &at, Scheme scheme, const Style &st = {}) const;

    // The label shaped and measured once, for a chip painted every frame.
    struct Shaped {
        QSizeF size;
        ShapedText label;
        qreal ascent = 0;
        qreal descent = 0;
        bool positive = true;
    };
    [[nodiscard]] Shaped shape(const Style &st = {}) const;
    // As paint() draws the chip shape() was made from.
    static void paint(QPainter &p, const QPointF &at, Scheme scheme, const Shaped &shaped, const Style &st = {});

    bool operator==(const MRRChip &) const = default;
};

// A change as a percentage with an arrow; nothing when there is no change
// to show.
struct TrendPillStyle {
    qreal height = 18;
    qreal padding = 6;
    qreal spacing = 2;
    qreal fontSize = 11;
    qreal arrowSize = 9;
    qreal fillOpacity = 0.13;
};

struct TrendPill {
    using Style = TrendPillStyle;

    std::optional<double> change; // a fraction: 0.25 is 25 %

    // The text of a non-negative fraction in the number locale.
    [[nodiscard]] static QString percent(double fraction);
    [[nodiscard]] bool visible() const;
    [[nodiscard]] bool up() const { return visible() && *change >= 0; }
    [[nodiscard]] QString symbol() const;
    [[nodiscard]] const ThemeColor &tint() const;
    [[nodiscard]] QSizeF sizeHint(const Style &st = {}) const;
    void paint(QPainter &p, const QPointF &at, Scheme scheme, const Style &st = {}) const;
    bool operator==(const TrendPill &) const = default;
};

struct AppMarkStyle {
    qreal iconOverhang = 1024.0 / 824.0;
    qreal cornerScale = 0.2245;
    qreal symbolScale = 0.6;
    qreal rimOpacity = 0.7;
    qreal rimWidth = 0.5;
    qreal shadowOpacity = 0.18;
    qreal shadowRadius = 6;
    qreal shadowOffset = 3;
};

struct AppMark {
    using Style = AppMarkStyle;

    qreal size = 52;

    // The application's icon, read once; none when it is not shipped.
    [[nodiscard]] static const std::optional<QImage> &icon();
    // Where the icon is drawn: larger than the mark, centred on it.
    [[nodiscard]] QRectF iconRect(const QPointF &at, const Style &st = {}) const;
    [[nodiscard]] qreal cornerRadius(const Style &st = {}) const { return size * st.cornerScale; }
    [[nodiscard]] QSizeF sizeHint() const { return {size, size}; }
    // Draws the icon when given one, else the tile.
    void paint(QPainter &p, const QPointF &at, const QImage *image, const Style &st = {}) const;
    // With the app's own icon, when it could be read.
    void paint(QPainter &p, const QPointF &at, Scheme) const
    {
        const auto &image = icon();
        paint(p, at, image ? &*image : nullptr);
    }
    bool operator==(const AppMark &) const = default;
};

} // namespace zephlow
