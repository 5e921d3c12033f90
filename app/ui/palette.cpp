/*
 * Defines the colours as light and dark pairs and derives text tints and hues from the system
 * colours. The pairs are function-local statics built on first use, so one colour can be made from
 * another whatever the order in which source files are initialised. Callers get references to
 * these shared values.
 */
#include "ui/palette.h"

namespace zephlow {

namespace {

// The share of the way to white that makeHue() moves the first colour pair of a hue.
constexpr qreal kHueWhiteBlend = 0.22;

} // namespace

QColor ThemeColor::at(Scheme scheme, qreal opacity) const
{
    QColor c = at(scheme);
    // The opacity multiplies the colour's own alpha instead of replacing it: alpha 128 at opacity
    // 0.5 becomes about 64.
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

QColor ThemeColor::hex(quint32 rgb)
{
    // 0x34C759 gives 52, 199, 89. Bits above the lowest 24 are dropped and the result is opaque,
    // so a translucent colour needs a QColor with its alpha written out.
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

ThemeColor ThemeColor::fromHex(quint32 light, quint32 dark)
{
    return {hex(light), hex(dark)};
}

// Published values of the system colours, light then dark.
const ThemeColor &SystemColors::green()
{
    static const ThemeColor c = ThemeColor::fromHex(0x34C759, 0x30D158);
    return c;
}
const ThemeColor &SystemColors::red()
{
    static const ThemeColor c = ThemeColor::fromHex(0xFF3B30, 0xFF453A);
    return c;
}
const ThemeColor &SystemColors::orange()
{
    static const ThemeColor c = ThemeColor::fromHex(0xFF9500, 0xFF9F0A);
    return c;
}
const ThemeColor &SystemColors::blue()
{
    static const ThemeColor c = ThemeColor::fromHex(0x007AFF, 0x0A84FF);
    return c;
}
const ThemeColor &SystemColors::purple()
{
    static const ThemeColor c = ThemeColor::fromHex(0xAF52DE, 0xBF5AF2);
    return c;
}
const ThemeColor &SystemColors::indigo()
{
    static const ThemeColor c = ThemeColor::fromHex(0x5856D6, 0x5E5CE6);
    return c;
}
const ThemeColor &SystemColors::teal()
{
    static const ThemeColor c = ThemeColor::fromHex(0x30B0C7, 0x40C8E0);
    return c;
}
const ThemeColor &SystemColors::pink()
{
    static const ThemeColor c = ThemeColor::fromHex(0xFF2D55, 0xFF375F);
    return c;
}

ThemeColor Palette::text(const ThemeColor &system, quint32 light)
{
    // Only the light half is replaced; the dark half stays the system colour. Palette::green() is
    // therefore 0x248A3D on light and 0x30D158 on dark.
    return {ThemeColor::hex(light), system.dark};
}

QColor Palette::blendTowardWhite(const QColor &c, qreal fraction)
{
    const QColor rgb = c.toRgb();
    // Moves a channel the given fraction of its distance to 1. A channel of 52 at 0.22 becomes 52
    // + 203 * 0.22, about 97, and one at 255 stays. Fraction 0 keeps the colour, 1 gives white,
    // and alpha is untouched.
    const auto mix = [fraction](qreal v) { return v + (1.0 - v) * fraction; };
    return QColor::fromRgbF(float(mix(rgb.redF())), float(mix(rgb.greenF())), float(mix(rgb.blueF())),
                            rgb.alphaF());
}

Palette::Hue Palette::makeHue(const ThemeColor &base, const ThemeColor &text)
{
    return {{blendTowardWhite(base.light, kHueWhiteBlend), blendTowardWhite(base.dark, kHueWhiteBlend)},
            base,
            text};
}

const ThemeColor &Palette::panel()
{
    static const ThemeColor c = ThemeColor::fromHex(0xF7F7F7, 0x2B2B2B);
    return c;
}
const ThemeColor &Palette::faint()
{
    static const ThemeColor c = ThemeColor::fromHex(0x9A9A9F, 0x86868B);
    return c;
}

// The same name serves for the system colour and for the text tint made from it, so
// SystemColors::green() and Palette::green() differ on the light scheme.
#define ZEPHLOW_TINT(name, light)                                                                  \
    const ThemeColor &Palette::name()                                                              \
    {                                                                                              \
        static const ThemeColor c = text(SystemColors::name(), light);                             \
        return c;                                                                                  \
    }
ZEPHLOW_TINT(green, 0x248A3D)
ZEPHLOW_TINT(red, 0xD70015)
ZEPHLOW_TINT(orange, 0xC93400)
ZEPHLOW_TINT(blue, 0x0040DD)
ZEPHLOW_TINT(purple, 0x8944AB)
ZEPHLOW_TINT(indigo, 0x3634A3)
ZEPHLOW_TINT(teal, 0x008299)
ZEPHLOW_TINT(pink, 0xD30F45)
#undef ZEPHLOW_TINT

#define ZEPHLOW_HUE(name)                                                                          \
    const Palette::Hue &Palette::name##Hue()                                                       \
    {                                                                                              \
        static const Hue h = makeHue(SystemColors::name(), name());                                \
        return h;                                                                                  \
    }
ZEPHLOW_HUE(green)
ZEPHLOW_HUE(blue)
ZEPHLOW_HUE(purple)
ZEPHLOW_HUE(orange)
ZEPHLOW_HUE(red)
ZEPHLOW_HUE(indigo)
ZEPHLOW_HUE(teal)
ZEPHLOW_HUE(pink)
#undef ZEPHLOW_HUE

const QList<Palette::Hue> &Palette::accountHues()
{
    // The order is part of the result: account() picks by position, so inserting or moving a hue
    // recolours existing indexes. Red and indigo have hues but are not in this list.
    static const QList<Hue> hues{blueHue(), purpleHue(), orangeHue(), greenHue(), pinkHue(), tealHue()};
    return hues;
}

const Palette::Hue &Palette::account(qint64 index)
{
    const auto &hues = accountHues();
    const qint64 n = hues.size();
    // The remainder of a negative number is negative or zero in C++, so n is added before the
    // second remainder. With six hues, -1 gives -1 + 6 = 5, teal, and 7 gives 1, purple. The list
    // must not be empty, as n divides.
    return hues.at(((index % n) + n) % n);
}

const ThemeColor &Palette::primary()
{
    static const ThemeColor c{QColor(0, 0, 0), QColor(255, 255, 255)};
    return c;
}
const ThemeColor &Palette::secondary()
{
    static const ThemeColor c{QColor(0, 0, 0, 128), QColor(255, 255, 255, 140)};
    return c;
}
const ThemeColor &Palette::accent()
{
    // The system blue itself, not the text tint: on light it is 0x007AFF, where Palette::blue() is
    // 0x0040DD.
    return SystemColors::blue();
}
const ThemeColor &Palette::textBackground()
{
    static const ThemeColor c = ThemeColor::fromHex(0xFFFFFF, 0x1E1E1E);
    return c;
}
const ThemeColor &Palette::material()
{
    // Stands in for a translucent blur: the panel shows faintly through.
    static const ThemeColor c{QColor(255, 255, 255, 200), QColor(58, 58, 60, 210)};
    return c;
}
const ThemeColor &Palette::periodSelection()
{
    static const ThemeColor c = ThemeColor::fromHex(0xFFFFFF, 0x5C5C60);
    return c;
}

} // namespace zephlow
