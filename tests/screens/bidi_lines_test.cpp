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
#include "screens/mrr/mrr_texts.h"
#include "screens/overview/overview_model.h"
#include "share/share_canvas.h"
#include "support/seen_text.h"
#include "store/settings.h"
#include "ui/fonts.h"
#include "ui/fmt.h"

#include "../ui/render_support.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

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
    if (low(first, tops.end()))
        return Dots::left;
    if (low(last, tops.rend()))
        return Dots::right;
    return Dots::neither;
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

// A name of a hundred characters cut in the story's header or a
// subscription's item: "…" stands at the end where it was cut, at the left
// of a name that reads right to left, and an item keeps its count.
TEST_F(BidiLinesTest, CutNamesEndInTheirEllipsisWhicheverWayTheyRead)
{
    const auto hundred = [](const QString &words) { return words.repeated(8).left(100).trimmed(); };
    const QString hebrew = hundred(QStringLiteral("\u05d7\u05d1\u05e8\u05ea \u05d4\u05d8\u05db\u05e0"
                                                  "\u05d5\u05dc\u05d5\u05d2\u05d9\u05d4 \u05d4\u05d3"
                                                  "\u05d9\u05d2\u05d9\u05d8\u05dc\u05d9\u05ea "));
    const QString arabic = hundred(QStringLiteral("\u0634\u0631\u0643\u0629 \u0627\u0644\u062a\u0642"
                                                  "\u0646\u064a\u0629 \u0627\u0644\u0631\u0642\u0645"
                                                  "\u064a\u0629 "));
    const QString latin = hundred(QStringLiteral("Digital Technology Company "));
    const QString ellipsis(QChar(0x2026));
    struct Case {
        const char *name;
        bool header; // else a subscription's item
        QString text;
        QString count; // in a header: a tag of the text's name beside "Jo"
        Dots dots;
        // How the shown line is seen, left to right.
        QString seenStart;
        QString seenEnd;
    };
    const Case cases[] = {
        {"header, Hebrew", true, hebrew, {}, Dots::left, ellipsis, {}},
        {"header, Arabic", true, arabic, {}, Dots::left, ellipsis, {}},
        {"header, Latin", true, latin, {}, Dots::right, QStringLiteral("Digital"), ellipsis},
        // The count stands for the account's name in its tag.
        {"header's account tag, Hebrew", true, hebrew, QStringLiteral("tag"), Dots::left, ellipsis, {}},
        {"item, Hebrew", false, hebrew, {}, Dots::left, ellipsis, {}},
        {"item, Hebrew \u00d72", false, hebrew, QStringLiteral("\u00d72"), Dots::left, ellipsis,
            QStringLiteral(" \u00d72")},
        {"item, Latin \u00d72", false, latin, QStringLiteral("\u00d72"), Dots::neither,
            QStringLiteral("Digital"), ellipsis + QStringLiteral(" \u00d72")},
    };
    QTemporaryDir dir;
    const Settings settings(dir.path() + QStringLiteral("/settings.json"));
    NoAvatars avatars;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString shown;
        QRectF box;
        QImage image;
        qreal ellipsisWidth = 0;
        QPointF backgroundAt;
        const QString file = QStringLiteral("cut-name-") + QString::number(&c - cases);
        if (c.header) {
            IdentityView view(avatars, settings);
            IdentityModel m;
            m.name = c.count.isEmpty() ? c.text : QStringLiteral("Jo");
            if (!c.count.isEmpty())
                m.tag = AccountTag{c.text, 0};
            view.setIdentity(m);
            view.resize(360, view.heightForWidth(360));
            image = onScreen(view, file);
            const IdentityLayout &l = view.layout();
            shown = l.shownName;
            box = l.name;
            ellipsisWidth = QFontMetricsF(Fonts::system(14, QFont::DemiBold)).horizontalAdvance(ellipsis);
            if (m.tag) {
                ASSERT_TRUE(l.shownTag);
                const AccountTag::Style ts;
                shown = l.shownTag->name;
                box = QRectF(l.tag + QPointF(ts.padding, 0), l.tagSize - QSizeF(2 * ts.padding, 0));
                backgroundAt = l.tag + QPointF(ts.padding / 2, l.tagSize.height() / 2);
                ellipsisWidth
                    = QFontMetricsF(Fonts::system(ts.fontSize, QFont::DemiBold)).horizontalAdvance(ellipsis);
            }
        } else {
            SubscriptionRowModel m;
            m.status = QStringLiteral("Active");
            m.items = {{c.text, c.count, QStringLiteral("$98/mo")}};
            SubscriptionRow row(m);
            row.resize(360, row.heightForWidth(360));
            image = onScreen(row, file);
            shown = row.layout().shownItemNames.value(0);
            box = row.layout().itemNames.value(0);
            ellipsisWidth = QFontMetricsF(Fonts::system(SubscriptionRowStyle().itemNameSize))
                                .horizontalAdvance(ellipsis);
        }
        EXPECT_EQ(shown.count(ellipsis), 1) << shown.toStdString();
        const QString seenLine = seen(shown);
        EXPECT_TRUE(seenLine.startsWith(c.seenStart)) << seenLine.toStdString();
        EXPECT_TRUE(seenLine.endsWith(c.seenEnd)) << seenLine.toStdString();
        EXPECT_EQ(dotsOf(image, box, ellipsisWidth, backgroundAt), c.dots);
    }
}

} // namespace
} // namespace zephlow
