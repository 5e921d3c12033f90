// The screens' English lines with amounts and dates of right-to-left
// locales in them: each line reads left to right, and each amount or date
// keeps its own order inside it.
#include "core/date_format.h"
#include "core/money.h"
#include "core/user_formats.h"
#include "panel/avatar_source.h"
#include "screens/activity/story_sections.h"
#include "screens/activity/subscription_row.h"
#include "screens/activity/subscription_status.h"
#include "screens/common/form_kit.h"
#include "screens/mrr/mrr_texts.h"
#include "screens/overview/overview_model.h"
#include "share/share_canvas.h"
#include "store/store.h"
#include "support/seen_text.h"
#include "store/settings.h"
#include "ui/account_menu.h"
#include "ui/fonts.h"
#include "ui/fmt.h"
#include "ui/main_header.h"
#include "ui/text.h"

#include "../ui/render_support.h"

#include <QLayout>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

namespace zephlow {
namespace {

// 2026-12-14 10:00 UTC.
constexpr qint64 kDecember14 = 1797242400;
constexpr qint64 kDecember1 = 1796083200;

using test::seen;

class BidiLinesTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        Money::setLocale(Money::userLocale());
        DateTexts::setLocale(UserFormats::locale(UserFormats::Category::time));
    }
};

TEST_F(BidiLinesTest, EnglishLinesReadLeftToRightAroundLocalizedParts)
{
    const QString usd = QStringLiteral("usd");
    // A line and the parts it is made of, English and localized, in order.
    struct Line {
        const char *name;
        std::function<QString()> line;
        std::function<QStringList()> parts;
    };
    const QList<Line> lines = {
        {"fees detail",
            [&] {
                Totals totals;
                totals.net = 29711900;
                totals.fees = 200;
                return Overview::afterFeesTile(totals, usd).details.value(0);
            },
            [&] { return QStringList{Money::format(200, usd, true), QStringLiteral(" in fees")}; }},
        {"day header",
            [&] {
                MRRMovement movement;
                movement.new_ = 19500;
                return Overview::dayHeader(QStringLiteral("Today"), movement, usd).gained.value_or(QString());
            },
            [&] {
                return QStringList{QStringLiteral("+"), Money::format(19500, usd, true), QStringLiteral(" new MRR")};
            }},
        {"MRR chip",
            [&] {
                DashboardData data;
                data.mrr = 1975300;
                data.mrrChange = 263400;
                return MrrHero::make(data, usd, QString(), std::nullopt).chip->label();
            },
            [&] {
                return QStringList{QStringLiteral("+"), Money::format(263400, usd, true), QStringLiteral(" in 30d")};
            }},
        {"ARR",
            [&] {
                DashboardData data;
                data.mrr = 1975300;
                return MrrHero::make(data, usd, QString(), std::nullopt).arr;
            },
            [&] { return QStringList{QStringLiteral("ARR "), Money::format(12 * 1975300, usd, true)}; }},
        {"subscription dates",
            [&] {
                SubSnapshot sub;
                sub.status = QStringLiteral("active");
                sub.created = kDecember14;
                return SubStatus::dateNote(sub);
            },
            [&] { return QStringList{QStringLiteral("Started "), Fmt::date(kDecember14)}; }},
        {"card title",
            [&] {
                ShareData data;
                data.monthStart = kDecember1;
                data.start = 0;
                data.end = 1975300;
                return ShareCanvas::title(ShareDesign::breakdown, ShareSize::landscape, data);
            },
            [&] {
                return QStringList{Fmt::monthYear(kDecember1), QStringLiteral(": MRR up "),
                    Money::shortText(1975300, usd, true)};
            }},
    };
    for (const char *locale : {"he_IL", "ar_EG", "ar_AE", "fa_IR", "en_US", "de_DE", "fr_FR"}) {
        Money::setLocale(Money::userLocale(icu::Locale(locale)));
        DateTexts::setLocale(Money::userLocale(icu::Locale(locale)));
        for (const Line &l : lines) {
            const QString line = l.line();
            QString expected;
            for (const QString &part : l.parts())
                expected += seen(part);
            EXPECT_FALSE(line.isRightToLeft()) << locale << " " << l.name;
            EXPECT_EQ(seen(line), expected) << locale << " " << l.name;
        }
    }
}

// An account's name put into an English sentence on screen: the error
// banner's line, a test account's menu item, the settings' notice of a key
// left behind (the connect form's error is checked with the settings). Whichever way the name reads, the
// sentence reads left to right and the name keeps its own order inside it.
TEST_F(BidiLinesTest, NamesInEnglishSentencesAreIsolated)
{
    struct Sentence {
        const char *name;
        std::function<QString(const QString &)> line;
        // The English before and after the name.
        QString before;
        QString after;
    };
    const auto config = [](const QString &name) {
        AccountConfig c;
        c.id = QStringLiteral("acct_1");
        c.name = name;
        c.livemode = false;
        return c;
    };
    const QList<Sentence> sentences = {
        {"error banner",
            [&](const QString &name) {
                AccountConfig other = config(QStringLiteral("Beta"));
                other.id = QStringLiteral("acct_2");
                const QMap<QString, QString> errors{{QStringLiteral("acct_1"), QStringLiteral("The API key expired.")}};
                return Overview::errorLines(errors, std::nullopt, {config(name), other}).value(0);
            },
            {}, QStringLiteral(": The API key expired.")},
        {"test account's menu item",
            [&](const QString &name) {
                AccountMenuModel model;
                model.accounts
                    = {{QStringLiteral("acct_1"), name, 0, false}, {QStringLiteral("acct_2"), "Beta", 1, true}};
                return AccountMenu::items(model).value(1).title;
            },
            {}, QStringLiteral(" (test)")},
        {"key left in the keyring",
            [&](const QString &name) { return Store::unremovedKeyText(name, QStringLiteral("account.acct_1")); }, {},
            QStringLiteral(" was removed, but the keyring didn't answer within 5 seconds, so its key may still be "
                           "there as \u201Caccount.acct_1\u201D. You can delete it with your keyring app.")},
    };
    const QString hebrew
        = QStringLiteral("\u05D7\u05D1\u05E8\u05EA \u05D4\u05D8\u05DB\u05E0\u05D5\u05DC\u05D5\u05D2\u05D9\u05D4");
    const QString arabic = QStringLiteral("\u0634\u0631\u0643\u0629 \u0627\u0644\u062a\u0642\u0646\u064a\u0629");
    // A Hebrew name with a Latin word and digits, and one that ends in a
    // right-to-left mark.
    const QString mixed = hebrew + QStringLiteral(" Labs 2");
    const QString marked = QStringLiteral("Acme\u200F");
    for (const QString &name : {hebrew, arabic, mixed, marked, QStringLiteral("Acme Labs")}) {
        for (const Sentence &s : sentences) {
            SCOPED_TRACE(s.name);
            const QString line = s.line(name);
            EXPECT_FALSE(line.isRightToLeft()) << name.toStdString();
            EXPECT_EQ(seen(line), s.before + seen(name) + s.after) << name.toStdString();
        }
    }
}

// Spelled out for Hebrew, as the issue saw it.
TEST_F(BidiLinesTest, HebrewAmountsInOrder)
{
    Money::setLocale(Money::userLocale(icu::Locale("he_IL")));
    DashboardData data;
    data.mrr = 1975300;
    data.mrrChange = 13500;
    EXPECT_EQ(seen(MrrHero::make(data, QStringLiteral("usd"), QString(), std::nullopt).chip->label()),
        QStringLiteral("+$\u00a0135 in 30d"));
    MRRMovement movement;
    movement.new_ = 19500;
    movement.churn = -1900;
    const DayHeader header = Overview::dayHeader(QStringLiteral("Today"), movement, QStringLiteral("usd"));
    EXPECT_EQ(seen(header.gained.value_or(QString())), QStringLiteral("+$\u00a0195 new MRR"));
    EXPECT_EQ(seen(header.lost.value_or(QString())), QStringLiteral("\u2212$\u00a019 churn"));
}

// No pictures: the header shows initials.
class NoAvatars final : public AvatarSource {
public:
    QCoro::Task<std::optional<QImage>> image(std::optional<QString>, QString, AvatarStyle, bool) override
    {
        co_return std::nullopt;
    }
};

enum class Dots { left, right, neither };

void PrintTo(Dots dots, std::ostream *out)
{
    *out << (dots == Dots::left ? "left" : dots == Dots::right ? "right" : "neither");
}

// Which end of a painted line "…" stands at. Its dots sit on the baseline,
// below the line's middle; letters reach above it.
Dots dotsOf(const QImage &image, const QRectF &box, qreal ellipsisWidth, QPointF backgroundAt = {})
{
    const qreal dpr = image.devicePixelRatio();
    const QRect px = QRectF(box.topLeft() * dpr, box.size() * dpr).toAlignedRect() & image.rect();
    const QColor background = image.pixelColor((backgroundAt * dpr).toPoint());
    const auto inked = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::max({std::abs(c.red() - background.red()), std::abs(c.green() - background.green()),
                   std::abs(c.blue() - background.blue())})
            > 48;
    };
    // The topmost ink of each column; none where there is none.
    QList<int> tops;
    for (int x = px.left(); x <= px.right(); ++x) {
        int top = -1;
        for (int y = px.top(); y <= px.bottom() && top < 0; ++y)
            if (inked(x, y))
                top = y;
        tops << top;
    }
    const auto first = std::find_if(tops.begin(), tops.end(), [](int t) { return t >= 0; });
    const auto last = std::find_if(tops.rbegin(), tops.rend(), [](int t) { return t >= 0; });
    if (first == tops.end())
        return Dots::neither;
    const int span = std::max(1, int(ellipsisWidth * dpr * 0.6));
    const int middle = px.center().y();
    const auto low = [&](auto from, auto to) {
        for (int i = 0; i < span && from != to; ++i, ++from)
            if (*from >= 0 && *from < middle)
                return false;
        return true;
    };
    // At one end only: some Arabic letters are as low as dots.
    const bool left = low(first, tops.end());
    if (left == low(last, tops.rend()))
        return Dots::neither;
    return left ? Dots::left : Dots::right;
}

// The widget as the screen shows it, at three pixels a point. Drawn into an
// image by render(), its painter lays text out in the text's own direction;
// on the screen, in the widget's, as through a painter of that direction.
QImage onScreen(QWidget &widget, const QString &name)
{
    constexpr qreal kScale = 3;
    QImage image(widget.size() * kScale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kScale);
    image.fill(Palette::panel().at(Scheme::light));
    {
        QPainter p(&image);
        p.setLayoutDirection(widget.layoutDirection());
        widget.render(&p);
    }
    test::save(image, name, Scheme::light);
    return image;
}

// Where ink stands in a box: the leftmost and rightmost inked columns, in
// points; none when the box is blank.
std::optional<std::pair<qreal, qreal>> inkOf(
    const QImage &image, const QRectF &box, QPointF backgroundAt = {})
{
    const qreal dpr = image.devicePixelRatio();
    const QRect px = QRectF(box.topLeft() * dpr, box.size() * dpr).toAlignedRect() & image.rect();
    const QColor background = image.pixelColor((backgroundAt * dpr).toPoint());
    std::optional<std::pair<qreal, qreal>> ink;
    for (int x = px.left(); x <= px.right(); ++x)
        for (int y = px.top(); y <= px.bottom(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (std::max({std::abs(c.red() - background.red()), std::abs(c.green() - background.green()),
                    std::abs(c.blue() - background.blue())})
                <= 48)
                continue;
            ink = ink ? std::pair(ink->first, (x + 1) / dpr) : std::pair(x / dpr, (x + 1) / dpr);
            break;
        }
    return ink;
}

// A name cut in the story's header, a subscription's item, the header's
// account menu or title, or the settings' account list: "…" stands at the
// end where it was cut, at the left of a name that reads right to left, an
// item keeps its count, and the line stays on the side its place aligns it
// to whichever way it reads.
TEST_F(BidiLinesTest, CutNamesEndInTheirEllipsisWhicheverWayTheyRead)
{
    const auto hundred = [](const QString &words) { return words.repeated(8).left(100).trimmed(); };
    const QString hebrewWords = QStringLiteral("\u05d7\u05d1\u05e8\u05ea \u05d4\u05d8\u05db\u05e0"
                                               "\u05d5\u05dc\u05d5\u05d2\u05d9\u05d4 \u05d4\u05d3"
                                               "\u05d9\u05d2\u05d9\u05d8\u05dc\u05d9\u05ea ");
    const QString hebrew = hundred(hebrewWords);
    const QString shortHebrew = hebrewWords.section(QLatin1Char(' '), 0, 0);
    const QString arabic = hundred(QStringLiteral("\u0634\u0631\u0643\u0629 \u0627\u0644\u062a\u0642"
                                                  "\u0646\u064a\u0629 \u0627\u0644\u0631\u0642\u0645"
                                                  "\u064a\u0629 "));
    const QString latin = hundred(QStringLiteral("Digital Technology Company "));
    const QString digital = QStringLiteral("Digital");
    const QString ellipsis(QChar(0x2026));
    enum class Place {
        header, // the story's header
        headerTag, // the account tag beside a header's name "Jo"
        item, // a subscription's item, with its count
        accountMenu, // the main header's title among two accounts, "Acme" and the text's
        title, // the main header's title with one account
        settingsName, // an account's name in the settings, 200 points wide
        leftLine, // a line of text 200 points wide, at its left
        rightLine, // the same at its right
    };
    struct Case {
        const char *name;
        Place place;
        QString text;
        QString count;
        Dots dots;
        // How the shown line is seen, left to right; a line with "…" in
        // neither was not cut.
        QString seenStart;
        QString seenEnd;
        Qt::Alignment side = Qt::AlignLeft;
    };
    const Case cases[] = {
        {"header, Hebrew", Place::header, hebrew, {}, Dots::left, ellipsis, {}},
        {"header, Arabic", Place::header, arabic, {}, Dots::left, ellipsis, {}},
        {"header, Latin", Place::header, latin, {}, Dots::right, digital, ellipsis},
        {"header's account tag, Hebrew", Place::headerTag, hebrew, {}, Dots::left, ellipsis, {}},
        {"item, Hebrew", Place::item, hebrew, {}, Dots::left, ellipsis, {}},
        {"item, Hebrew \u00d72", Place::item, hebrew, QStringLiteral("\u00d72"), Dots::left, ellipsis,
            QStringLiteral(" \u00d72")},
        {"item, Latin \u00d72", Place::item, latin, QStringLiteral("\u00d72"), Dots::neither, digital,
            ellipsis + QStringLiteral(" \u00d72")},
        {"account menu, Hebrew", Place::accountMenu, hebrew, {}, Dots::left, ellipsis, {}},
        {"account menu, Arabic", Place::accountMenu, arabic, {}, Dots::left, ellipsis, {}},
        {"account menu, Latin", Place::accountMenu, latin, {}, Dots::right, digital, ellipsis},
        {"one account's title, Hebrew", Place::title, hebrew, {}, Dots::left, ellipsis, {}},
        {"one account's title, Arabic", Place::title, arabic, {}, Dots::left, ellipsis, {}},
        {"one account's title, Latin", Place::title, latin, {}, Dots::right, digital, ellipsis},
        {"settings' account name, Hebrew", Place::settingsName, hebrew, {}, Dots::left, ellipsis, {}},
        {"settings' account name, Arabic", Place::settingsName, arabic, {}, Dots::left, ellipsis, {}},
        {"settings' account name, Latin", Place::settingsName, latin, {}, Dots::right, digital, ellipsis},
        {"settings' account name, short Hebrew", Place::settingsName, shortHebrew, {}, Dots::neither, {}, {}},
        {"line at its left, short Hebrew", Place::leftLine, shortHebrew, {}, Dots::neither, {}, {}},
        {"line at its right, Hebrew", Place::rightLine, hebrew, {}, Dots::left, ellipsis, {}, Qt::AlignRight},
        {"line at its right, Latin", Place::rightLine, latin, {}, Dots::right, digital, ellipsis,
            Qt::AlignRight},
        {"line at its right, short Hebrew", Place::rightLine, shortHebrew, {}, Dots::neither, {}, {},
            Qt::AlignRight},
    };
    QTemporaryDir dir;
    const Settings settings(dir.path() + QStringLiteral("/settings.json"));
    NoAvatars avatars;
    const auto ellipsisIn
        = [&](const QFont &font) { return QFontMetricsF(font).horizontalAdvance(ellipsis); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString shown;
        QRectF box;
        QImage image;
        qreal ellipsisWidth = 0;
        QPointF backgroundAt;
        const QString file = QStringLiteral("cut-name-") + QString::number(&c - cases);
        switch (c.place) {
        case Place::header:
        case Place::headerTag: {
            IdentityView view(avatars, settings);
            IdentityModel m;
            m.name = c.place == Place::header ? c.text : QStringLiteral("Jo");
            if (c.place == Place::headerTag)
                m.tag = AccountTag{c.text, 0};
            view.setIdentity(m);
            view.resize(360, view.heightForWidth(360));
            image = onScreen(view, file);
            const IdentityLayout &l = view.layout();
            shown = l.shownName;
            box = l.name;
            ellipsisWidth = ellipsisIn(Fonts::system(14, QFont::DemiBold));
            if (m.tag) {
                ASSERT_TRUE(l.shownTag);
                const AccountTag::Style ts;
                shown = l.shownTag->name;
                box = QRectF(l.tag + QPointF(ts.padding, 0), l.tagSize - QSizeF(2 * ts.padding, 0));
                backgroundAt = l.tag + QPointF(ts.padding / 2, l.tagSize.height() / 2);
                ellipsisWidth = ellipsisIn(Fonts::system(ts.fontSize, QFont::DemiBold));
            }
            break;
        }
        case Place::item: {
            SubscriptionRowModel m;
            m.status = QStringLiteral("Active");
            m.items = {{c.text, c.count, QStringLiteral("$98/mo")}};
            SubscriptionRow row(m);
            row.resize(360, row.heightForWidth(360));
            image = onScreen(row, file);
            shown = row.layout().shownItemNames.value(0);
            box = row.layout().itemNames.value(0);
            ellipsisWidth = ellipsisIn(Fonts::system(SubscriptionRowStyle().itemNameSize));
            break;
        }
        case Place::accountMenu:
        case Place::title: {
            MainHeaderModel m;
            if (c.place == Place::accountMenu)
                m.accounts.accounts << MenuAccount{QStringLiteral("acct_a"), QStringLiteral("Acme")};
            m.accounts.accounts << MenuAccount{QStringLiteral("acct_b"), c.text, 3};
            m.accounts.selection = QStringLiteral("acct_b");
            MainHeader header(m, {});
            header.resize(360, header.sizeHint().height());
            header.layout()->activate();
            image = onScreen(header, file);
            if (c.place == Place::accountMenu) {
                const AccountMenu *menu = header.accountMenu();
                ASSERT_NE(menu, nullptr);
                const AccountMenuStyle st;
                const QFont font = Fonts::system(st.titleSize, QFont::DemiBold);
                shown = menu->shownTitle();
                const QRectF r(menu->geometry());
                box = QRectF(r.left() + st.paddingX + st.dotSize + st.spacing, r.top(),
                    QFontMetricsF(font).horizontalAdvance(shown), r.height());
                backgroundAt = QPointF(r.left() + st.paddingX / 2, r.center().y());
                ellipsisWidth = ellipsisIn(font);
            } else {
                const auto *title = dynamic_cast<const TextLine *>(header.titleText());
                ASSERT_NE(title, nullptr);
                shown = title->shownText();
                box = QRectF(title->geometry());
                ellipsisWidth = ellipsisIn(title->model().font);
            }
            break;
        }
        case Place::settingsName: {
            const QFont font = Fonts::system(13, QFont::Medium);
            ElidedLabel label(c.text, font, Palette::primary());
            label.resize(200, label.sizeHint().height());
            image = onScreen(label, file);
            shown = label.shown();
            box = QRectF(label.rect());
            ellipsisWidth = ellipsisIn(font);
            break;
        }
        case Place::leftLine:
        case Place::rightLine: {
            const QFont font = Fonts::system(13);
            TextLine line({c.text, font, Palette::primary(), false,
                (c.place == Place::leftLine ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter});
            line.resize(200, line.sizeHint().height());
            image = onScreen(line, file);
            shown = line.shownText();
            box = QRectF(line.rect());
            ellipsisWidth = ellipsisIn(font);
            break;
        }
        }
        const bool cut = (c.seenStart + c.seenEnd).contains(ellipsis);
        EXPECT_EQ(shown.count(ellipsis), cut ? 1 : 0) << shown.toStdString();
        const QString seenLine = seen(shown);
        EXPECT_TRUE(seenLine.startsWith(c.seenStart)) << seenLine.toStdString();
        EXPECT_TRUE(seenLine.endsWith(c.seenEnd)) << seenLine.toStdString();
        EXPECT_EQ(dotsOf(image, box, ellipsisWidth, backgroundAt), c.dots);
        // Its side: the ink starts at the box's left, or ends at its right,
        // give or take a letter's bearing.
        const auto ink = inkOf(image, box, backgroundAt);
        ASSERT_TRUE(ink);
        if (c.side & Qt::AlignRight)
            EXPECT_NEAR(ink->second, box.right(), 2) << "ink from " << ink->first << " to " << ink->second;
        else
            EXPECT_NEAR(ink->first, box.left(), 2) << "ink from " << ink->first << " to " << ink->second;
    }
}

} // namespace
} // namespace zephlow
