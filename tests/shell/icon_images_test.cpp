// The tray icon's drawings: the dotted canvas's geometry, the colours per
// scheme, the ring around the dot, and pictures of every animation frame.
#include "shell/tray/icon_animator.h"
#include "shell/tray/icon_images.h"
#include "shell/tray/menu_bar_label.h"
#include "shell/tray/tray_item.h"

#include "../ui/render_support.h"
#include "bar_contrast.h"
#include "ui/fonts.h"

#include <QSvgRenderer>
#include <gtest/gtest.h>

#include <cmath>

namespace zephlow::test {
namespace {

constexpr qreal kProbeDensity = 4;

QRectF rounded(const QRectF &r)
{
    const auto r3 = [](qreal v) { return std::round(v * 1000) / 1000; };
    return {r3(r.x()), r3(r.y()), r3(r.width()), r3(r.height())};
}

// The colour of the pixel under a point, alpha included.
QColor pixelAt(const QImage &image, QPointF point)
{
    const qreal d = image.devicePixelRatio();
    return image.pixelColor(int(point.x() * d), int(point.y() * d));
}

// The box of the pixels with any ink, in points.
QRectF inkBox(const QImage &image)
{
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 32) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    const qreal d = image.devicePixelRatio();
    return right < 0 ? QRectF() : QRectF(left / d, top / d, (right - left + 1) / d, (bottom - top + 1) / d);
}

TEST(MenuIconGeometry, CanvasSymbolAndDot)
{
    struct Row {
        QSizeF symbol;
        QSizeF canvas;
        QRectF symbolRect;
        QRectF dot;
    };
    const Row rows[] = {
        // The dot touches the canvas's top edge over the asterisk's corner.
        {{14, 14}, {19.1, 16}, {0, 1, 14, 14}, {9.6, 0, 8, 8}},
        // Taller than the minimum canvas: no margin above or below.
        {{14, 18}, {19.1, 18}, {0, 0, 14, 18}, {9.6, 0, 8, 8}},
        // A small symbol: the dot hangs 6.4 points below its top.
        {{12, 10}, {17.1, 16}, {0, 3, 12, 10}, {7.6, 1.4, 8, 8}},
    };
    for (const Row &row : rows) {
        const MenuIcon::Geometry g = MenuIcon::geometry(row.symbol);
        EXPECT_NEAR(g.canvas.width(), row.canvas.width(), 1e-9) << row.symbol.width();
        EXPECT_NEAR(g.canvas.height(), row.canvas.height(), 1e-9);
        EXPECT_EQ(rounded(g.symbol), row.symbolRect);
        EXPECT_EQ(rounded(g.dot), row.dot);
        // Right of the dot 1.5 points remain for the ring.
        EXPECT_NEAR(g.canvas.width() - g.dot.right(), 1.5, 1e-9);
    }
}

TEST(MenuIconGeometry, DotScalesAboutItsCentre)
{
    const MenuIcon::Geometry g = MenuIcon::geometry({14, 14});
    struct Row {
        qreal d;
        QRectF rect;
    };
    const Row rows[] = {
        {1, {9.6, 0, 8, 8}},
        {0.5, {11.6, 2, 4, 4}},
        {1.1, {9.2, -0.4, 8.8, 8.8}},
        {0, {13.6, 4, 0, 0}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(rounded(MenuIcon::dotRect(g, row.d)), row.rect) << row.d;
}

TEST(MenuIconImages, SizesFollowTheCanvas)
{
    EXPECT_EQ(MenuIcon::plain(Scheme::light, 2).size(), QSize(28, 28));
    EXPECT_EQ(MenuIcon::dotted(Scheme::light, 2).size(), QSize(39, 32)) << "19.1 points, rounded up";
    // Spinning towards the dot keeps the dotted width from the first frame.
    EXPECT_EQ(MenuIcon::render(TrayIconAnimator::frameAt(0.2, true), Scheme::light, 2).size(), QSize(39, 32));
    EXPECT_EQ(MenuIcon::render(TrayIconAnimator::frameAt(0.2, false), Scheme::light, 2).size(), QSize(28, 28));
    EXPECT_EQ(MenuIcon::warning(Scheme::dark, 2).size(), QSize(28, 28));
}

TEST(MenuIconImages, DotAndGlyphColoursFollowTheScheme)
{
    struct Row {
        Scheme scheme;
        QColor dot;
        QColor glyph;
    };
    const Row rows[] = {
        {Scheme::dark, QColor::fromRgbF(0.25, 0.62, 1.0), QColor::fromRgbF(0.9, 0.9, 0.9)},
        {Scheme::light, QColor::fromRgbF(0.0, 0.45, 1.0), QColor::fromRgbF(0, 0, 0)},
    };
    const MenuIcon::Geometry g = MenuIcon::geometry();
    for (const Row &row : rows) {
        const QImage dotted = MenuIcon::dotted(row.scheme, kProbeDensity);
        const QColor centre = pixelAt(dotted, g.dot.center());
        EXPECT_TRUE(near(centre, row.dot)) << centre << " in " << schemeName(row.scheme).toStdString();
        EXPECT_EQ(centre.alpha(), 255);

        // The glyph's most covered pixel carries the tint, in both icons.
        for (const QImage &image : {dotted, MenuIcon::plain(row.scheme, kProbeDensity)}) {
            QColor densest(Qt::transparent);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < int(g.symbol.width() * kProbeDensity); ++x) {
                    const QPointF p((x + 0.5) / kProbeDensity, (y + 0.5) / kProbeDensity);
                    if (QLineF(p, g.dot.center()).length() > 6 && image.pixelColor(x, y).alpha() > densest.alpha())
                        densest = image.pixelColor(x, y);
                }
            EXPECT_GT(densest.alpha(), 200);
            EXPECT_TRUE(near(densest, row.glyph, 4)) << densest << " in " << schemeName(row.scheme).toStdString();
        }
    }
}

TEST(MenuIconImages, RingAroundTheDotIsCut)
{
    const MenuIcon::Geometry g = MenuIcon::geometry();
    const QImage bare = MenuIcon::render({0, 1, 0.0}, Scheme::light, kProbeDensity);
    const QImage dotted = MenuIcon::dotted(Scheme::light, kProbeDensity);
    const QPointF c = g.dot.center();
    int glyphInRing = 0;
    for (int y = 0; y < dotted.height(); ++y)
        for (int x = 0; x < dotted.width(); ++x) {
            const QPointF p((x + 0.5) / kProbeDensity, (y + 0.5) / kProbeDensity);
            const qreal r = std::hypot(p.x() - c.x(), p.y() - c.y());
            // Inside the ring, clear of the edges antialiasing softens.
            if (r < 4.3 || r > 5.2)
                continue;
            EXPECT_EQ(qAlpha(dotted.pixel(x, y)), 0) << "at " << p.x() << "," << p.y();
            if (qAlpha(bare.pixel(x, y)) > 0)
                ++glyphInRing;
        }
    EXPECT_GT(glyphInRing, 0) << "without the dot the asterisk reaches where the ring is cut";
    // Dot size 0: the wide canvas with the glyph only.
    EXPECT_EQ(qAlpha(bare.pixel(int(c.x() * kProbeDensity), int(c.y() * kProbeDensity))), 0);
}

TEST(MenuIconImages, SpinTurnsAndShrinksTheAsterisk)
{
    const QRectF plain = inkBox(MenuIcon::plain(Scheme::light, kProbeDensity));
    const QRectF shrunk = inkBox(MenuIcon::render({0, 0.78, std::nullopt}, Scheme::light, kProbeDensity));
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_NEAR(shrunk.width() / plain.width(), 0.78, 0.05);
    EXPECT_NEAR(shrunk.center().x(), plain.center().x(), 0.3) << "scaled about the centre";
    EXPECT_NE(MenuIcon::render({22.5, 1, std::nullopt}, Scheme::light, kProbeDensity),
        MenuIcon::plain(Scheme::light, kProbeDensity));
    // On the wide canvas the asterisk turns about its own centre, not the canvas's.
    const QRectF wide = inkBox(MenuIcon::render({0, 0.78, 0.0}, Scheme::light, kProbeDensity));
    EXPECT_NEAR(wide.center().x(), plain.center().x(), 0.3);
}

TEST(TrayImages, EveryDensityOnTheDottedCanvasHeight)
{
    MenuBarLabel::Look plain;
    MenuBarLabel::Look dotted;
    dotted.icon = MenuBarLabel::Icon::dotted;
    dotted.pose = {0, 1, 1.0};
    MenuBarLabel::Look warning;
    warning.icon = MenuBarLabel::Icon::warning;
    struct Row {
        const MenuBarLabel::Look *look;
        QList<QSize> sizes;
    };
    const Row rows[] = {
        {&plain, {{16, 16}, {25, 24}, {32, 32}, {48, 48}}},
        {&dotted, {{22, 16}, {33, 24}, {43, 32}, {64, 48}}},
        {&warning, {{16, 16}, {25, 24}, {32, 32}, {48, 48}}},
    };
    for (const Row &row : rows) {
        QList<QSize> sizes;
        for (const QImage &image : TrayItem::images(*row.look, Scheme::dark))
            sizes << image.size();
        EXPECT_EQ(sizes, row.sizes) << int(row.look->icon);
    }
    // The 14-point asterisk sits one point below the top of the 16-point
    // canvas and a point in from its sides, with its halo around it.
    const QImage padded = TrayItem::image(plain, Scheme::dark, 2);
    QImage drawn(padded.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QImage glyph = MenuIcon::plain(Scheme::dark, 2);
        glyph.setDevicePixelRatio(1);
        QPainter p(&drawn);
        p.drawImage(2, 2, glyph);
    }
    drawn.setDevicePixelRatio(2);
    EXPECT_EQ(padded, MenuIcon::haloed(drawn, Scheme::dark));
}

// The glyph keeps its colour where it is drawn; the halo lies only around
// it, in the other tone, and goes a point beyond the glyph's edge.
TEST(TrayIconHalo, RingsTheGlyphInTheOtherTone)
{
    for (const Scheme scheme : {Scheme::light, Scheme::dark}) {
        MenuBarLabel::Look plain;
        const QImage haloed = TrayItem::image(plain, scheme, kProbeDensity);
        // The same canvas without the halo.
        QImage glyph(haloed.size(), QImage::Format_ARGB32_Premultiplied);
        glyph.fill(Qt::transparent);
        {
            QImage bare = MenuIcon::plain(scheme, kProbeDensity);
            bare.setDevicePixelRatio(1);
            QPainter p(&glyph);
            p.drawImage(int(kProbeDensity), int(kProbeDensity), bare);
        }
        glyph.setDevicePixelRatio(kProbeDensity);
        ASSERT_EQ(haloed.size(), glyph.size());
        EXPECT_EQ(haloed.devicePixelRatio(), kProbeDensity);
        const QColor ink = MenuIcon::colors(scheme).glyph;
        const QColor halo = MenuIcon::haloColor(scheme);
        EXPECT_GT(std::abs(halo.lightnessF() - ink.lightnessF()), 0.9);
        int inkKept = 0;
        int inked = 0;
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = 0; x < glyph.width(); ++x) {
                const QColor before = glyph.pixelColor(x, y);
                const QColor after = haloed.pixelColor(x, y);
                EXPECT_GE(after.alpha(), before.alpha());
                if (before.alpha() >= ink.alpha() - 2) {
                    ++inked;
                    inkKept += near(after, ink, 56) ? 1 : 0;
                }
            }
        EXPECT_GT(inked, 0);
        EXPECT_EQ(inkKept, inked) << "the glyph's own pixels keep its tone";
        // Within half a point of the ink, where the glyph drew nothing, lies
        // the halo; more than a point and a half away, nothing.
        QList<QPoint> inkedAt;
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = 0; x < glyph.width(); ++x)
                if (glyph.pixelColor(x, y).alpha() >= ink.alpha() - 2)
                    inkedAt << QPoint(x, y);
        int ringed = 0;
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = 0; x < glyph.width(); ++x) {
                qreal nearest = 1e9;
                for (const QPoint &at : inkedAt)
                    nearest = std::min(nearest, std::hypot(qreal(at.x() - x), qreal(at.y() - y)));
                const QColor after = haloed.pixelColor(x, y);
                if (nearest > 1.5 * kProbeDensity)
                    EXPECT_EQ(after.alpha(), 0) << x << "," << y;
                else if (nearest <= 0.5 * kProbeDensity && glyph.pixelColor(x, y).alpha() == 0) {
                    ++ringed;
                    EXPECT_TRUE(near(after, halo, 40) && after.alpha() >= halo.alpha() - 2)
                        << x << "," << y << " " << after.name(QColor::HexArgb).toStdString();
                }
            }
        EXPECT_GT(ringed, 0);
    }
}

// Hosts that draw pixmaps untinted put them on bars of any colour; drawn for
// a light scheme (a black glyph) the icon must still show on a dark bar,
// and the other way round: at every size the item exports, for every icon
// and every frame of the animations, a good share of what the pixmap draws
// stands apart from a dark and from a light bar alike. The pictures show
// them on both.
TEST(TrayIconHalo, EveryPixmapShowsOnDarkAndLightBars)
{
    const QColor bars[] = {QColor(0x20, 0x20, 0x20), QColor(0xf2, 0xf2, 0xf2)};
    constexpr double kShare = 0.15;
    QList<MenuBarLabel::Look> looks(3);
    looks[1].icon = MenuBarLabel::Icon::dotted;
    looks[1].pose = {0, 1, 1.0};
    looks[2].icon = MenuBarLabel::Icon::warning;
    for (const bool dot : {false, true})
        for (double t = 0; t < (dot ? TrayIconAnimator::kSpin + TrayIconAnimator::kPop : TrayIconAnimator::kSpin);
             t += 1.0 / 60) {
            MenuBarLabel::Look frame;
            frame.icon = MenuBarLabel::Icon::animation;
            frame.pose = TrayIconAnimator::frameAt(t, dot);
            looks << frame;
        }
    for (const Scheme scheme : {Scheme::light, Scheme::dark}) {
        for (const MenuBarLabel::Look &look : looks) {
            const QList<QImage> images = TrayItem::images(look, scheme);
            for (const QImage &image : images)
                for (const QColor &bar : bars)
                    EXPECT_GE(standsOut(image, bar), kShare)
                        << "icon " << int(look.icon) << " angle " << look.pose.angle << " dot "
                        << look.pose.dot.value_or(-1) << " at " << image.width() << "x" << image.height() << " on "
                        << bar.name().toStdString() << (scheme == Scheme::light ? " (light)" : " (dark)");
        }
        // Rows: each bar; columns: every size of the plain, dotted and
        // warning icons, then the spin and pop frames at the largest size.
        QList<QImage> shown;
        for (qsizetype i = 0; i < looks.size(); ++i) {
            const QList<QImage> images = TrayItem::images(looks[i], scheme);
            if (i < 3)
                shown << images;
            else if (i % 4 == 0)
                shown << images.last();
        }
        const int cell = 64;
        QImage strip(cell * int(shown.size()), cell * int(std::size(bars)), QImage::Format_ARGB32);
        QPainter p(&strip);
        for (int row = 0; row < int(std::size(bars)); ++row)
            for (int i = 0; i < int(shown.size()); ++i) {
                const QImage composed = onBar(shown[i], bars[row]);
                p.fillRect(QRect(cell * i, cell * row, cell, cell), bars[row]);
                p.drawImage(cell * i + (cell - composed.width()) / 2, cell * row + (cell - composed.height()) / 2,
                    composed);
            }
        p.end();
        save(strip.scaled(strip.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation),
            QStringLiteral("tray-on-either-bar"), scheme);
    }
}

// Pictures for people: every sample frame, and the item as a panel shows it.
TEST(TrayRenders, FramesAndLabel)
{
    const double times[] = {0, 0.1875, 0.375, 0.5625, 0.75, 0.85, 0.95, 1.05};
    for (const Scheme scheme : {Scheme::light, Scheme::dark}) {
        for (const bool dot : {false, true}) {
            const QSizeF cell = MenuIcon::geometry().canvas + QSizeF(6, 6);
            const QSizeF strip(cell.width() * std::size(times), cell.height());
            render(QStringLiteral("tray-frames-%1").arg(dot ? "dot" : "spin"), strip, scheme, [&](QPainter &p) {
                for (size_t i = 0; i < std::size(times); ++i) {
                    if (!dot && times[i] >= TrayIconAnimator::kSpin)
                        continue;
                    const QImage frame
                        = MenuIcon::render(TrayIconAnimator::frameAt(times[i], dot), scheme, kRenderScale);
                    p.drawImage(QPointF(cell.width() * i + 3, 3), frame);
                }
            });
        }
        const auto label = [&](const QString &name, MenuBarLabel::Icon icon, const QString &title) {
            MenuBarLabel::Look look;
            look.icon = icon;
            if (icon == MenuBarLabel::Icon::dotted)
                look.pose = {0, 1, 1.0};
            look.label = title;
            const QFont font = Fonts::system(13);
            const QImage image = TrayItem::image(look, scheme, kRenderScale);
            const QSizeF iconSize = QSizeF(image.size()) / kRenderScale;
            const qreal width = iconSize.width() + (title.isEmpty() ? 0 : 5 + TabularText::width(font, title));
            render(name, QSizeF(width + 16, 24), scheme, [&](QPainter &p) {
                p.drawImage(QPointF(8, (24 - iconSize.height()) / 2), image);
                p.setPen(MenuIcon::colors(scheme).glyph);
                TabularText::draw(p, QPointF(8 + iconSize.width() + 5, 16.5), font, title);
            });
        };
        label(QStringLiteral("tray-label-plain"), MenuBarLabel::Icon::plain, QStringLiteral("$1.2k"));
        label(QStringLiteral("tray-label-dotted"), MenuBarLabel::Icon::dotted, QStringLiteral("€980"));
        label(QStringLiteral("tray-label-warning"), MenuBarLabel::Icon::warning, QString());
    }
}

TEST(TrayBar, TheDesktopsSchemeExceptGnomeShellsBarWhichIsDark)
{
    struct Case {
        const char *desktop;
        Scheme desktopScheme;
        Scheme bar;
    };
    const Case cases[] = {
        {"", Scheme::light, Scheme::light},
        {"KDE", Scheme::light, Scheme::light},
        {"KDE", Scheme::dark, Scheme::dark},
        {"GNOME", Scheme::light, Scheme::dark},
        {"ubuntu:GNOME", Scheme::light, Scheme::dark},
        {"GNOME-Classic:GNOME", Scheme::light, Scheme::light},
        {"GNOME-Flashback:GNOME", Scheme::light, Scheme::light},
        {"XFCE", Scheme::dark, Scheme::dark},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TrayItem::barScheme(c.desktopScheme, QString::fromLatin1(c.desktop)), c.bar) << c.desktop;
}

// The symbolic icon is the pixmap's asterisk (or warning sign), centred on
// a square of the canvas's height.
TEST(TrayBar, SymbolicIconsDrawWhatThePixmapsDraw)
{
    for (const bool warning : {false, true}) {
        QSvgRenderer svg(MenuIcon::symbolicSvg(warning, Scheme::dark));
        ASSERT_TRUE(svg.isValid());
        EXPECT_EQ(svg.defaultSize(), QSize(16, 16));
        QImage drawn(64, 64, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter p(&drawn);
            svg.render(&p);
        }
        drawn.setDevicePixelRatio(4);
        const QImage pixmap = warning ? MenuIcon::warning(Scheme::dark, 4) : MenuIcon::plain(Scheme::dark, 4);
        const QRectF expected = inkBox(pixmap).translated(1, 1);
        const QRectF got = inkBox(drawn);
        EXPECT_NEAR(got.top(), expected.top(), 0.5) << warning;
        EXPECT_NEAR(got.height(), expected.height(), 0.5) << warning;
        // The pixmap's square cuts the sides of the wider warning sign.
        if (!warning) {
            EXPECT_NEAR(got.left(), expected.left(), 0.5);
            EXPECT_NEAR(got.width(), expected.width(), 0.5);
        }
    }
}

// Every icon drawn for a dark and for a light bar stands out from that bar;
// the pictures show them on each.
TEST(TrayRenders, IconsStandOutOnDarkAndLightBars)
{
    struct Bar {
        QColor colour;
        Scheme scheme;
    };
    const Bar bars[] = {{QColor(0, 0, 0), Scheme::dark}, {QColor(0x2a, 0x2e, 0x32), Scheme::dark},
        {QColor(0xef, 0xf0, 0xf1), Scheme::light}};
    QList<MenuBarLabel::Look> looks(4);
    looks[1].icon = MenuBarLabel::Icon::dotted;
    looks[1].pose = {0, 1, 1.0};
    looks[2].icon = MenuBarLabel::Icon::animation;
    looks[2].pose = TrayIconAnimator::frameAt(0.375, false);
    looks[3].icon = MenuBarLabel::Icon::warning;
    for (const Scheme scheme : {Scheme::dark, Scheme::light}) {
        QList<const Bar *> shown;
        for (const Bar &bar : bars)
            if (bar.scheme == scheme)
                shown << &bar;
        const int cell = 28 * 2;
        QImage strip(cell * int(looks.size()), cell * int(shown.size()), QImage::Format_ARGB32);
        QPainter p(&strip);
        for (qsizetype row = 0; row < shown.size(); ++row) {
            p.fillRect(QRect(0, cell * int(row), strip.width(), cell), shown[row]->colour);
            for (qsizetype i = 0; i < looks.size(); ++i) {
                QImage icon = TrayItem::image(looks[i], scheme, 2);
                icon.setDevicePixelRatio(1);
                p.drawImage(cell * int(i) + (cell - icon.width()) / 2, cell * int(row) + (cell - icon.height()) / 2, icon);
                // The glyph's most opaque grey pixel (not the blue dot)
                // against the bar.
                QColor ink;
                int alpha = -1;
                for (int y = 0; y < icon.height(); ++y)
                    for (int x = 0; x < icon.width(); ++x) {
                        const QColor c = icon.pixelColor(x, y);
                        if (c.alpha() > alpha && std::abs(c.red() - c.blue()) < 16) {
                            alpha = c.alpha();
                            ink = c;
                        }
                    }
                EXPECT_GT(std::abs(ink.lightnessF() - shown[row]->colour.lightnessF()), 0.6)
                    << int(looks[i].icon) << " on " << shown[row]->colour.name().toStdString();
            }
        }
        p.end();
        save(strip, QStringLiteral("tray-on-bar"), scheme);
    }
}

} // namespace
} // namespace zephlow::test
