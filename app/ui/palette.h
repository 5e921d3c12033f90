// The shared colours of every screen, in the light and the dark scheme.
#pragma once

#include <QColor>
#include <QList>
#include <QtGlobal>

namespace zephlow {

enum class Scheme { light, dark };

// A colour that has one value per scheme.
struct ThemeColor {
    QColor light;
    QColor dark;

    [[nodiscard]] QColor at(Scheme scheme) const { return scheme == Scheme::dark ? dark : light; }
    // The same colour at an opacity (a fraction of 1) in the given scheme.
    [[nodiscard]] QColor at(Scheme scheme, qreal opacity) const;

    // A fixed pair of 0xRRGGBB values.
    [[nodiscard]] static ThemeColor fromHex(quint32 light, quint32 dark);
    [[nodiscard]] static QColor hex(quint32 rgb);

    bool operator==(const ThemeColor &) const = default;
};

// The desktop's standard colours, at the published values of the platform
// the screens were designed on.
struct SystemColors {
    static const ThemeColor &green();
    static const ThemeColor &red();
    static const ThemeColor &orange();
    static const ThemeColor &blue();
    static const ThemeColor &purple();
    static const ThemeColor &indigo();
    static const ThemeColor &teal();
    static const ThemeColor &pink();
};

struct Palette {
    // A colour family: a gradient from top to bottom and a readable text tint.
    struct Hue {
        ThemeColor top;    // the base blended 22 % toward white
        ThemeColor bottom; // the base itself
        ThemeColor text;   // the family's text tint

        bool operator==(const Hue &) const = default;
    };

    // A text tint: a darker fixed colour in light, the system colour in dark.
    [[nodiscard]] static ThemeColor text(const ThemeColor &system, quint32 light);
    [[nodiscard]] static Hue makeHue(const ThemeColor &base, const ThemeColor &text);
    // The colour a fraction of the way from c toward white.
    [[nodiscard]] static QColor blendTowardWhite(const QColor &c, qreal fraction);

    static const ThemeColor &panel(); // background of the panel and of rendered screens
    static const ThemeColor &faint(); // secondary texts, field symbols, header status

    static const ThemeColor &green(); // positive amounts, live mode
    static const ThemeColor &red(); // negative amounts, falling trends
    static const ThemeColor &orange(); // test mode, warnings, error banners
    static const ThemeColor &blue();
    static const ThemeColor &purple();
    static const ThemeColor &indigo();
    static const ThemeColor &teal();
    static const ThemeColor &pink();

    static const Hue &greenHue();
    static const Hue &blueHue();
    static const Hue &purpleHue();
    static const Hue &orangeHue();
    static const Hue &redHue();
    static const Hue &indigoHue();
    static const Hue &tealHue();
    static const Hue &pinkHue();

    // Account colours, chosen by an account's colour index.
    static const QList<Hue> &accountHues();
    [[nodiscard]] static const Hue &account(qint64 index);

    // Colours of the desktop the controls draw with.
    static const ThemeColor &primary(); // labels; highlights and hairlines at low opacity
    static const ThemeColor &secondary(); // quiet labels, idle icon buttons
    static const ThemeColor &accent(); // selected tab, default text-button tint
    static const ThemeColor &textBackground(); // behind text fields
    static const ThemeColor &material(); // floating surfaces (tab bar, round buttons)
    static const ThemeColor &periodSelection(); // the overview's period capsule, a segmented picker's thumb
};

} // namespace zephlow
