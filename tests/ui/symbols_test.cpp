/*
 * Checks the table that turns symbol names into codepoints of an icon font, and the look given to
 * each kind of fact. The names that are drawn must resolve, the table must not repeat a name, and
 * the installed font must hold each codepoint in it. A symbol is also drawn to see where its ink
 * lands, and the last test pins the symbol and hue of each kind.
 */
#include "ui/fact_look.h"
#include "ui/fonts.h"
#include "ui/symbols.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QSet>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

// Every symbol name the screens draw; a name missing from the table would
// draw nothing.
const char *const kNamesUsed[] = {
    "arrow.clockwise", "arrow.down", "arrow.down.circle", "arrow.down.right", "arrow.left.arrow.right",
    "arrow.triangle.2.circlepath", "arrow.up", "arrow.up.forward", "arrow.up.forward.app", "arrow.up.right",
    "arrow.uturn.backward", "asterisk", "calendar.badge.clock", "chart.bar.xaxis", "checkmark", "chevron.down",
    "chevron.down.2", "chevron.left", "chevron.right", "chevron.up.2", "chevron.up.chevron.down", "circle.fill",
    "creditcard.fill", "doc.on.doc", "ellipsis", "exclamationmark", "exclamationmark.triangle",
    "exclamationmark.triangle.fill", "gearshape", "hourglass", "info.circle", "key.fill", "list.bullet", "lock",
    "lock.fill", "minus", "moon.stars.fill", "pause.fill", "play.fill", "play.rectangle", "plus",
    "plus.circle.fill", "speaker.slash.fill", "speaker.wave.2.fill", "square.and.arrow.up", "square.stack",
    "square.stack.3d.up.fill", "tag", "xmark",
};

TEST(Symbols, EveryNameUsedHasAGlyph)
{
    for (const char *name : kNamesUsed)
        EXPECT_TRUE(Symbols::codepoint(QString::fromLatin1(name))) << name;
    // These names come from the function that picks them, so a kind added to allCases is checked
    // here without touching the list above.
    for (FactKind kind : FactKinds::allCases())
        EXPECT_TRUE(Symbols::codepoint(FactLook::symbol(kind))) << FactKinds::rawValue(kind).toStdString();
}

TEST(Symbols, TableHasNoDuplicateNames)
{
    QSet<QString> seen;
    for (const auto &e : Symbols::table()) {
        // Looked up before it is inserted, so the second of two equal names is the one reported.
        EXPECT_FALSE(seen.contains(QString::fromLatin1(e.name))) << e.name;
        seen.insert(QString::fromLatin1(e.name));
    }
}

TEST(Symbols, UnknownNameHasNoGlyph)
{
    // An unknown name and an empty one both give no codepoint, rather than some fallback glyph.
    EXPECT_FALSE(Symbols::codepoint(u"not.a.symbol"));
    EXPECT_FALSE(Symbols::codepoint(u""));
}

TEST(Symbols, EveryGlyphIsInTheInstalledFont)
{
    const QRawFont raw = QRawFont::fromFont(Fonts::symbols(24));
    ASSERT_TRUE(raw.isValid());
    // Qt quietly substitutes another font when the one asked for is absent. Without this check the
    // loop below could be asking the wrong font.
    ASSERT_EQ(raw.familyName(), QStringLiteral("Material Icons"));
    // The cast picks the overload that takes a whole UCS-4 value instead of a single QChar.
    for (const auto &e : Symbols::table())
        EXPECT_TRUE(raw.supportsCharacter(uint(e.codepoint))) << e.name << " as " << e.material;
}

TEST(Symbols, DrawsInkCentredOnThePoint)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is read.
        QPainter p(&image);
        Symbols::draw(p, u"circle.fill", QPointF(20, 20), 20, QFont::Normal, Qt::black);
    }
    // The middle of a filled circle is nearly opaque, while the image's corner, outside a 20 point
    // symbol centred here, stays clear.
    EXPECT_GT(qAlpha(image.pixel(20, 20)), 200);
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
    // Ink is balanced around the centre.
    EXPECT_EQ(qAlpha(image.pixel(12, 20)) > 128, qAlpha(image.pixel(28, 20)) > 128);
    // The points 12 and 28 both lie 8 from the centre. They only have to fall on the same side of
    // half opacity, so small antialiasing differences between the sides do not matter.
    EXPECT_EQ(qAlpha(image.pixel(20, 12)) > 128, qAlpha(image.pixel(20, 28)) > 128);
}

TEST(FactLook, SymbolsAndHuesPerKind)
{
    struct Case {
        FactKind kind;
        const char *symbol;
        const Palette::Hue &hue;
    };
    // Symbol and hue are both pinned because neither identifies a kind alone: the exclamation mark
    // is red for a failed payment and orange for a past due one, and the returning arrow is green
    // for an undone cancellation and indigo for a refund.
    const Case cases[] = {
        {FactKind::canceled, "xmark", Palette::redHue()},
        {FactKind::paymentFailed, "exclamationmark", Palette::redHue()},
        {FactKind::cancelScheduled, "calendar.badge.clock", Palette::orangeHue()},
        {FactKind::signup, "plus", Palette::greenHue()},
        {FactKind::trial, "hourglass", Palette::blueHue()},
        {FactKind::upgrade, "arrow.up", Palette::greenHue()},
        {FactKind::addOn, "square.stack.3d.up.fill", Palette::greenHue()},
        {FactKind::moreSeats, "chevron.up.2", Palette::greenHue()},
        {FactKind::trialConverted, "checkmark", Palette::greenHue()},
        {FactKind::recovered, "checkmark", Palette::greenHue()},
        {FactKind::planSwitch, "arrow.left.arrow.right", Palette::purpleHue()},
        {FactKind::downgrade, "arrow.down", Palette::orangeHue()},
        {FactKind::removedAddOn, "minus", Palette::orangeHue()},
        {FactKind::fewerSeats, "chevron.down.2", Palette::orangeHue()},
        {FactKind::cancelUndone, "arrow.uturn.backward", Palette::greenHue()},
        {FactKind::pastDue, "exclamationmark", Palette::orangeHue()},
        {FactKind::paused, "pause.fill", Palette::orangeHue()},
        {FactKind::refund, "arrow.uturn.backward", Palette::indigoHue()},
        {FactKind::payment, "creditcard.fill", Palette::greenHue()},
    };
    // A new kind changes the size of allCases and stops the test here until it has a row.
    ASSERT_EQ(std::size(cases), size_t(FactKinds::allCases().size()));
    for (const Case &c : cases) {
        EXPECT_EQ(FactLook::symbol(c.kind), QString::fromLatin1(c.symbol));
        EXPECT_EQ(FactLook::hue(c.kind), c.hue) << c.symbol;
    }
}

} // namespace
} // namespace zephlow
