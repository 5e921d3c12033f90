// An account of absurd amounts, prices of 1e18 minor units and amounts near
// the largest 64-bit one, through every screen of the screenshot mode, every
// share card and the --check report: each is drawn, no figure turns its sign.
// Run under the checked build, any overflow on the way stops the test.
#include "core/saturated.h"
#include "devmodes/check.h"
#include "devmodes/demo.h"
#include "devmodes/snapshot_render.h"
#include "panel/avatar_source.h"
#include "panel/screen_table.h"
#include "screens/mrr/mrr_texts.h"
#include "screens/screens.h"
#include "share/card_export.h"
#include "share/share_store.h"
#include "ui/appearance.h"

#include "../ui/render_support.h"
#include "screen_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

namespace zephlow::test {
namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
// Twelve of these make 1.2e19, past the largest qint64 of about 9.22e18, so a price times a
// quantity overflows unless the code under test guards it.
constexpr qint64 kE18 = 1'000'000'000'000'000'000;

struct Absurd {
    const char *label;
    // Every charge, and each MRR change's size.
    qint64 amount;
    // The account's MRR before discounts: the engine's parts, in minor units.
    double gross;
};

// The gross is a double because 12e18 and 4e20 don't fit a qint64, while 9.2e18 still does by a
// narrow margin. The amounts themselves stay within 64 bits, so what can overflow is the
// arithmetic done with them.
const Absurd kAbsurd[] = {
    {"twelve-prices-of-1e18", kE18, 12e18},
    {"near-the-largest-amount", kMax - 7, 9.2e18},
    // Its forever discount lies past 64 bits too.
    {"gross-and-discount-past-64-bits", kMax, 4e20},
};

// Walks a JSON report: every figure named in figures is at least 0.
void expectNoSignTurned(const QJsonValue &value, const QString &path, const QStringList &figures)
{
    // The key is looked at here, in the parent object, and then the walk goes down into the value,
    // so a named figure is found at any depth. A named key that holds a string or null is passed
    // over, and a missing one goes unnoticed. The path grows on the way, as in report.total.mrr,
    // and tells a failure where it is.
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (figures.contains(it.key()) && it->isDouble()) {
                EXPECT_GE(it->toInteger(), 0) << (path + u'.' + it.key()).toStdString();
            }
            expectNoSignTurned(*it, path + u'.' + it.key(), figures);
        }
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            expectNoSignTurned(array[i], path + u'[' + QString::number(i) + u']', figures);
    }
}

// GetParam() is the entry of kAbsurd being run. Both helpers are const and build a new value from
// it on every call, so one case leaves no amounts behind for the next.
class AbsurdAmountsTest : public ScreenTest, public ::testing::WithParamInterface<Absurd> {
protected:
    // The demo account with every amount made absurd: its stories, payments
    // and refunds stay as they are, only their sizes change.
    AccountEngine::Preview account() const
    {
        const qint64 amount = GetParam().amount;
        AccountEngine::Preview a = Demo::account(now);
        for (LedgerEntry &entry : a.ledger) {
            // The sign is read before the amount is overwritten, so a refund stays negative; a
            // zero amount counts as positive. Negating kMax is within range, as the smallest
            // qint64 lies one further from zero.
            const qint64 sign = entry.amount < 0 ? -1 : 1;
            entry.amount = sign * amount;
            // An entry without a fee stays without one. For 1e18 the division drops the fraction
            // and gives 29411764705882352.
            entry.fee = entry.fee != 0 ? amount / 34 : 0;
            // A plain subtraction could overflow here: -kMax less a fee of kMax / 34 lies below
            // the smallest qint64.
            entry.net = Saturated::difference(entry.amount, entry.fee);
            if (entry.sourceAmount)
                entry.sourceAmount = entry.amount;
        }
        for (Fact &fact : a.facts) {
            // A delta of zero stays zero, so a fact that didn't move the MRR doesn't start to.
            if (fact.mrrDelta != 0)
                fact.mrrDelta = fact.mrrDelta < 0 ? -amount : amount;
            if (fact.amount)
                fact.amount = amount;
        }
        // The sample engine's gross is 1.04 times its figure.
        a.mrr = {{QStringLiteral("usd"), GetParam().gross / 1.04}};
        return a;
    }

    // A customer with twelve items of the absurd price, and one in fils.
    CustomerDetail detail() const
    {
        const qint64 amount = GetParam().amount;
        SubItem item;
        item.id = QStringLiteral("si_1");
        item.nickname = QStringLiteral("Pro");
        item.unitAmount = amount;
        item.quantity = 12;
        item.currency = QStringLiteral("usd");
        item.interval = QStringLiteral("month");
        // The copy keeps the nickname and the monthly interval; what differs is set below. Dinars
        // have three decimals, so 9900 fils are 9.900 dinars.
        SubItem fils = item;
        fils.id = QStringLiteral("si_2");
        fils.unitAmount = 9900;
        fils.quantity = 1;
        fils.currency = QStringLiteral("kwd");
        const qint64 start = kStoreNow - 40 * 86400;
        // The amount is made a double before it is multiplied. In qint64, 12 * 1e18 would overflow
        // in the test itself.
        SubSnapshot absurd{QStringLiteral("sub_2"), QStringLiteral("active"), {item}, QStringLiteral("usd"),
            12 * double(amount), start, kStoreNow + 20 * 86400};
        SubSnapshot dinars{QStringLiteral("sub_1"), QStringLiteral("active"), {fils}, QStringLiteral("kwd"),
            9900, start - 86400, kStoreNow + 20 * 86400};
        CustomerDetail d;
        d.info = CustomerInfo{QStringLiteral("Absurd Holdings"), QStringLiteral("cfo@absurd.example"), start};
        d.subscriptions = {absurd, dinars};
        return d;
    }
};

TEST_P(AbsurdAmountsTest, EveryScreenEveryCardAndTheCheckReport)
{
    auto store = sampleStore({account()});
    AwaySummary away;
    away.since = now.addSecs(-3 * 3600);
    away.counts = {{AwaySummary::Group::signups, 3}};
    away.payments = kMax;
    away.mrrDelta = kMax;
    away.currency = QStringLiteral("usd");
    store->setAway(away);

    const DashboardData &data = store->data();
    // The next line dereferences the MRR, so the test has to stop here if there is none.
    ASSERT_TRUE(data.mrr);
    // Strictly above zero: a sum that wrapped round to a negative number fails, and so does one
    // that fell back to 0.
    EXPECT_GT(*data.mrr, 0);
    EXPECT_GT(data.mrrGross, 0);
    const MrrHero hero = MrrHero::make(data, store->display(), {}, std::nullopt);
    // Both the ASCII hyphen and the minus sign U+2212 are looked for, since a negative amount may
    // be written with either.
    for (const QString &text : {hero.figure, hero.arr, hero.arrShort, hero.figureShort})
        EXPECT_FALSE(text.contains(u'-') || text.contains(QChar(0x2212))) << text.toStdString();

    AvatarSource::provide({});
    ScreenTable table = ScreenTable::standard();
    provideScreens(table);
    const SnapshotRender::Extras extras{SnapshotPlan::story(data.stories), detail()};
    SnapshotRender::Style style;
    // One short turn per image keeps the run brief, as every shot is drawn in two schemes for
    // every case.
    style.settleTurns = 1;
    style.turn = std::chrono::milliseconds(1);
    const QString label = QString::fromLatin1(GetParam().label);
    int drawn = 0;
    for (const SnapshotShot &shot : SnapshotPlan::shots()) {
        store->setPeriod(shot.period);
        for (const Scheme scheme : {Scheme::light, Scheme::dark}) {
            Appearance::instance().setOverride(scheme);
            // A null root means there is nothing to draw for this shot, and it is left out of the
            // count that is checked after the loop.
            std::unique_ptr<QWidget> root = SnapshotRender::build(table, shot, *store, extras, scheme);
            if (!root)
                continue;
            const QImage image = SnapshotRender::offscreen(*root, scheme, style);
            EXPECT_FALSE(image.isNull()) << shot.name.toStdString();
            save(image, QStringLiteral("absurd-") + label + u'-' + shot.name, scheme);
            ++drawn;
        }
    }
    // The appearance is one shared instance. Left set, the last override, dark, would reach the
    // tests that run later in this process.
    Appearance::instance().setOverride(std::nullopt);
    // Two schemes for every route kind, less one kind missing in both: ten kinds would need at
    // least 18 images. Without this floor the test would pass even if every build returned null.
    EXPECT_GE(drawn, 2 * int(Route::kindCount) - 2);

    const qint64 at = now.toSecsSinceEpoch();
    const std::optional<ShareData> card
        = ShareStore::shareData(*store, ShareStore::defaultShareMonth(at), at);
    ASSERT_TRUE(card);
    EXPECT_GT(card->end, 0);
    for (const SnapshotCard &c : SnapshotPlan::cards())
        EXPECT_FALSE(CardExport::stillImage(c.design, c.size, *card).isNull());

    QJsonParseError error;
    const QJsonDocument report = QJsonDocument::fromJson(Check::report(*store, now), &error);
    // A failed parse yields an empty object, in which the walk below would find nothing to object
    // to, so the test stops here first.
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    expectNoSignTurned(report.object(), QStringLiteral("report"),
        {"gross", "mrr", "payments", "foreverOff", "limitedOff", "previousGross", "activeSubscriptions"});
    const QJsonObject total = report["total"].toObject();
    // A missing key reads as 0. Asking for more than 0 therefore also proves that the figure is in
    // the report, which the walk above can't tell.
    EXPECT_GT(total["mrr"].toInteger(), 0);
    EXPECT_GT(total["periods"].toObject()["allTime"].toObject()["gross"].toInteger(), 0);
}

INSTANTIATE_TEST_SUITE_P(Amounts, AbsurdAmountsTest, ::testing::ValuesIn(kAbsurd),
    [](const ::testing::TestParamInfo<Absurd> &info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter's name, so the
        // hyphens go: near-the-largest-amount becomes nearthelargestamount.
        QString name = QString::fromLatin1(info.param.label);
        name.remove(u'-');
        return name.toStdString();
    });

} // namespace
} // namespace zephlow::test
