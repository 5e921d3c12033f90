/*
 * Builds each card colour afresh from fixed numbers, with no shared state. Where a function takes
 * dark, that flag alone picks the light or dark variant; the caller passes it in, and nothing here
 * asks the application for its scheme. Colours with an opacity below 1 blend with whatever was
 * painted before them, so their look depends on the drawing order.
 */
#include "share/card_palette.h"

namespace zephlow {

namespace {

QColor rgb(int r, int g, int b, qreal opacity = 1)
{
    QColor c(r, g, b);
    c.setAlphaF(float(opacity));
    return c;
}

// Takes the bytes as red, green, blue: 0x635BFF gives 99, 91, 255. Bits above the lowest 24 are
// ignored, so transparency comes from opacity alone.
QColor hexColor(quint32 value, qreal opacity = 1)
{
    return rgb(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff), opacity);
}

} // namespace

QColor Stripe::purple()
{
    return hexColor(0x635BFF);
}

QColor Stripe::green()
{
    return hexColor(0x1EA672);
}

QColor Stripe::red()
{
    return hexColor(0xDF1B41);
}

QColor Stripe::text(bool dark)
{
    return dark ? hexColor(0xF5F7FB) : hexColor(0x1A1F36);
}

QColor Stripe::muted(bool dark)
{
    return dark ? hexColor(0x9AA4BF) : hexColor(0x697386);
}

QColor CardColors::fill(bool dark)
{
    return dark ? hexColor(0x151B2E) : QColor(Qt::white);
}

QColor CardColors::shadow(bool dark)
{
    return rgb(0, 0, 0, dark ? 0.5 : 0.22);
}

QColor CardColors::border(bool dark)
{
    return dark ? rgb(255, 255, 255, 0.08) : rgb(0, 0, 0, 0.06);
}

QColor CardColors::track()
{
    return hexColor(0xE3E8EE);
}

QColor CardColors::contraction()
{
    return hexColor(0xF5A623);
}

QColor CardColors::gridLine(bool dark)
{
    return dark ? rgb(255, 255, 255, 0.08) : rgb(227, 232, 238);
}

// Derived from the muted text colour, so a change there changes this line as well.
QColor CardColors::previousLine(bool dark)
{
    QColor c = Stripe::muted(dark);
    c.setAlphaF(0.7f);
    return c;
}

QColor CardColors::areaTop(bool dark)
{
    QColor c = Stripe::purple();
    c.setAlphaF(dark ? 0.32f : 0.16f);
    return c;
}

// The same purple as areaTop() at a quarter of its opacity, 0.08 against 0.32 or 0.04 against
// 0.16, so the gradient fades without shifting its hue.
QColor CardColors::areaBottom(bool dark)
{
    QColor c = Stripe::purple();
    c.setAlphaF(dark ? 0.08f : 0.04f);
    return c;
}

// Equal to CardColors::fill() in both schemes, as 0x151B2E is 21, 27, 46, but written out
// separately: a change to one does not reach the other.
QColor CardColors::endDotFill(bool dark)
{
    return dark ? rgb(21, 27, 46) : QColor(Qt::white);
}

QColor CardColors::pillText(bool up, bool dark)
{
    if (up)
        return dark ? rgb(76, 224, 154) : rgb(14, 98, 69);
    return dark ? rgb(255, 143, 163) : rgb(164, 28, 78);
}

// The dark fills are Stripe::green() and Stripe::red() at 0.22 opacity, with their numbers
// repeated here; the light fills are opaque.
QColor CardColors::pillFill(bool up, bool dark)
{
    if (up)
        return dark ? rgb(30, 166, 114, 0.22) : rgb(203, 244, 201);
    return dark ? rgb(223, 27, 65, 0.22) : rgb(255, 231, 242);
}

QColor CardColors::tileFill()
{
    return rgb(227, 232, 238, 0.45);
}

QColor CardColors::title()
{
    return Qt::white;
}

QColor CardColors::titleShadow()
{
    return rgb(0, 0, 0, 0.12);
}

QColor MakerColors::capsuleFill()
{
    return rgb(0, 0, 0, 0.28);
}

QColor MakerColors::capsuleBorder()
{
    return rgb(255, 255, 255, 0.14);
}

QColor MakerColors::text()
{
    return rgb(255, 255, 255, 0.9);
}

QColor MakerColors::asteriskTop()
{
    return rgb(252, 211, 77);
}

QColor MakerColors::asteriskBottom()
{
    return rgb(245, 158, 11);
}

} // namespace zephlow
