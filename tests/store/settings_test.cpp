// Every setting with a missing, a wrong-type and a valid stored value, and the
// typed file the values live in.
#include "store/settings.h"

#include "support/qt_print.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace zephlow {
namespace {

QString joined(QSet<QString> set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list.join(u',');
}

QString orNone(const std::optional<QString> &text)
{
    return text.value_or(QStringLiteral("<none>"));
}

using Reader = std::function<QString(const Settings &)>;

struct Case {
    const char *key;
    QVariant stored; // invalid: no value
    QString expected;
};

const QHash<QString, Reader> &readers()
{
    static const QHash<QString, Reader> table{
        {"selection", [](const Settings &s) { return orNone(s.selection()); }},
        {"period", [](const Settings &s) { return s.period().rawValue(); }},
        {"menuBarMode", [](const Settings &s) { return MenuBarModes::rawValue(s.menuBarMode()); }},
        {"menuBarMetric", [](const Settings &s) { return MenuBarMetrics::rawValue(s.menuBarMetric()); }},
        {"menuBarAccount", [](const Settings &s) { return orNone(s.menuBarAccount()); }},
        {"pollSeconds", [](const Settings &s) { return QString::number(s.pollSeconds()); }},
        {"currency", [](const Settings &s) { return s.currency(); }},
        {"showPayments", [](const Settings &s) { return QString::number(s.showPayments()); }},
        {"subtractRecurringDiscounts", [](const Settings &s) { return QString::number(s.subtractRecurringDiscounts()); }},
        {"churnOnSchedule", [](const Settings &s) { return QString::number(s.churnOnSchedule()); }},
        {"backgroundMode", [](const Settings &s) { return QString::number(s.backgroundMode()); }},
        {"unreadEventIds", [](const Settings &s) { return joined(s.unreadEventIds()); }},
        {"awayEventIds", [](const Settings &s) { return joined(s.awayEventIds()); }},
        {"awaySince",
            [](const Settings &s) { return s.awaySince() ? s.awaySince()->toString(Qt::ISODate) : "<none>"; }},
        {"shareDot", [](const Settings &s) { return QString::number(s.shareDot()); }},
        {"haptics", [](const Settings &s) { return QString::number(s.haptics()); }},
        {"chartStyle", [](const Settings &s) { return s.chartStyle() == ChartStyle::wave ? "wave" : "bars"; }},
        {"chartChurn", [](const Settings &s) { return QString::number(s.chartChurn()); }},
        {"avatarStyle", [](const Settings &s) { return Settings::rawValue(s.avatarStyle()); }},
        {"gravatar", [](const Settings &s) { return QString::number(s.gravatar()); }},
        {"accounts", [](const Settings &s) { return s.accounts() ? QString::fromUtf8(*s.accounts()) : "<none>"; }},
        {"notify.newSubscription",
            [](const Settings &s) { return QString::number(s.isEnabled(NoticeKind::newSubscription)); }},
        {"notify.paymentReceived",
            [](const Settings &s) { return QString::number(s.isEnabled(NoticeKind::paymentReceived)); }},
        {"notify.refund", [](const Settings &s) { return QString::number(s.isEnabled(NoticeKind::refund)); }},
    };
    return table;
}

const QDateTime kNine = QDateTime::fromSecsSinceEpoch(1749978000, Qt::UTC);

const Case kCases[] = {
    {"selection", {}, "<none>"},
    {"selection", 12, "<none>"},
    {"selection", "ab12cd34", "ab12cd34"},
    {"period", {}, "today"},
    {"period", true, "today"},
    {"period", "Last7", "today"},
    {"period", "last12m", "last12m"},
    {"menuBarMode", {}, "amount"},
    {"menuBarMode", 1, "amount"},
    {"menuBarMode", "Icon", "amount"},
    {"menuBarMode", "icon", "icon"},
    {"menuBarMode", "amountWithCurrency", "amountWithCurrency"},
    {"menuBarMetric", {}, "today"},
    {"menuBarMetric", "week", "today"},
    {"menuBarMetric", "mrr", "mrr"},
    {"menuBarAccount", {}, "<none>"},
    {"menuBarAccount", QStringList{"a"}, "<none>"},
    {"menuBarAccount", "gone", "gone"},
    {"pollSeconds", {}, "15"},
    {"pollSeconds", "30", "15"},
    {"pollSeconds", 20, "15"},
    {"pollSeconds", 30.5, "15"},
    {"pollSeconds", 10, "10"},
    {"pollSeconds", 60, "60"},
    {"currency", {}, "auto"},
    {"currency", 5, "auto"},
    {"currency", "EUR", "EUR"},
    {"showPayments", {}, "0"},
    {"showPayments", "true", "0"},
    {"showPayments", true, "1"},
    {"subtractRecurringDiscounts", {}, "0"},
    {"subtractRecurringDiscounts", 1, "0"},
    {"subtractRecurringDiscounts", true, "1"},
    {"churnOnSchedule", {}, "1"},
    {"churnOnSchedule", "no", "1"},
    {"churnOnSchedule", false, "0"},
    {"backgroundMode", {}, "0"},
    {"backgroundMode", 1, "0"},
    {"backgroundMode", true, "1"},
    {"unreadEventIds", {}, ""},
    {"unreadEventIds", "evt_1", ""},
    {"unreadEventIds", QVariantList{"evt_1", 2}, ""},
    {"unreadEventIds", QStringList{"evt_2", "evt_1", "evt_2"}, "evt_1,evt_2"},
    {"awayEventIds", {}, ""},
    {"awayEventIds", QStringList{"evt_9"}, "evt_9"},
    {"awaySince", {}, "<none>"},
    {"awaySince", "2025-06-15T09:00:00Z", "<none>"},
    {"awaySince", kNine, "2025-06-15T09:00:00Z"},
    {"shareDot", {}, "0"},
    {"shareDot", "1", "0"},
    {"shareDot", true, "1"},
    {"haptics", {}, "1"},
    {"haptics", 0, "1"},
    {"haptics", "false", "1"},
    {"haptics", false, "0"},
    {"chartStyle", {}, "bars"},
    {"chartStyle", "wave", "wave"},
    {"chartStyle", "Wave", "bars"},
    {"chartStyle", 1, "bars"},
    {"chartChurn", {}, "0"},
    {"chartChurn", "true", "0"},
    {"chartChurn", true, "1"},
    {"avatarStyle", {}, "lorelei"},
    {"avatarStyle", "glass", "glass"},
    {"avatarStyle", "initials", "initials"},
    {"avatarStyle", "pixel", "lorelei"},
    {"gravatar", {}, "1"},
    {"gravatar", 0, "1"},
    {"gravatar", false, "0"},
    {"accounts", {}, "<none>"},
    {"accounts", "[]", "<none>"},
    {"accounts", QByteArray("[]"), "[]"},
    {"notify.newSubscription", {}, "1"},
    {"notify.newSubscription", "off", "1"},
    {"notify.newSubscription", false, "0"},
    {"notify.paymentReceived", {}, "0"},
    {"notify.paymentReceived", true, "1"},
    {"notify.refund", 0, "1"},
};

class SettingsTest : public ::testing::TestWithParam<Case> {
protected:
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/settings.json");
};

TEST_P(SettingsTest, ReadsStoredValueOrDefault)
{
    const Case &c = GetParam();
    if (c.stored.isValid()) {
        QSettings raw(path, Settings::format());
        raw.setValue(QLatin1StringView(c.key), c.stored);
    }
    const Settings settings(path);
    EXPECT_EQ(readers().value(QLatin1StringView(c.key))(settings), c.expected) << c.key;
}

INSTANTIATE_TEST_SUITE_P(EveryKey, SettingsTest, ::testing::ValuesIn(kCases));

TEST(SettingsFile, KeepsEveryTypeAcrossAnotherReader)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Zephlow/settings.json");
    {
        Settings settings(path);
        settings.setAccounts(QByteArray("[{\"id\":\"a\"}]"));
        settings.setPollSeconds(20);
        settings.setShowPayments(true);
        settings.setAwaySince(kNine);
        settings.setUnreadEventIds({"evt_1", "evt_2"});
        settings.setSelection(QStringLiteral("a"));
        settings.setSelection(std::nullopt);
    }
    // A fresh reader of the file, not the writer's cache.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\"pollSeconds\": 20")) << text.toStdString();
    EXPECT_FALSE(text.contains("selection"));

    const Settings again(path);
    EXPECT_EQ(again.accounts(), QByteArray("[{\"id\":\"a\"}]"));
    QSettings raw(path, Settings::format());
    EXPECT_EQ(raw.value("pollSeconds").typeId(), QMetaType::LongLong);
    EXPECT_EQ(raw.value("showPayments").typeId(), QMetaType::Bool);
    EXPECT_EQ(raw.value("accounts").typeId(), QMetaType::QByteArray);
    EXPECT_EQ(again.awaySince(), kNine);
    EXPECT_EQ(again.unreadEventIds(), (QSet<QString>{"evt_1", "evt_2"}));
    // The rule applies on reading only.
    EXPECT_EQ(again.pollSeconds(), 15);
}

TEST(SettingsFile, SignalsEveryWriteAndRemoval)
{
    QTemporaryDir dir;
    Settings settings(dir.path() + QStringLiteral("/settings.json"));
    QStringList keys;
    QObject::connect(&settings, &Settings::changed, [&](const QString &key) { keys << key; });
    settings.setPeriod(Period::last7);
    settings.setPeriod(Period::last7);
    settings.setMenuBarAccount(std::nullopt);
    settings.setEnabled(NoticeKind::refund, false);
    EXPECT_EQ(keys, (QStringList{"period", "period", "menuBarAccount", "notify.refund"}));
    EXPECT_FALSE(settings.isEnabled(NoticeKind::refund));
}

TEST(SettingsFile, EveryKeyReadsBackWhatWasWritten)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/settings.json");
    {
        // Values other than the defaults, written through the table.
        Settings settings(path);
        settings.setValue(SettingKeys::accounts, std::optional<QByteArray>("[]"));
        settings.setValue(SettingKeys::selection, std::optional<QString>("ab12cd34"));
        settings.setValue(SettingKeys::period, Period(Period::last12m));
        settings.setValue(SettingKeys::menuBarMode, MenuBarMode::amountWithCurrency);
        settings.setValue(SettingKeys::menuBarMetric, MenuBarMetric::mrr);
        settings.setValue(SettingKeys::menuBarAccount, std::optional<QString>("gone"));
        settings.setValue(SettingKeys::pollSeconds, qint64(60));
        settings.setValue(SettingKeys::currency, QStringLiteral("eur"));
        settings.setValue(SettingKeys::showPayments, true);
        settings.setValue(SettingKeys::subtractRecurringDiscounts, true);
        settings.setValue(SettingKeys::churnOnSchedule, false);
        settings.setValue(SettingKeys::backgroundMode, true);
        settings.setValue(SettingKeys::unreadEventIds, QSet<QString>{"evt_2", "evt_1"});
        settings.setValue(SettingKeys::awayEventIds, QSet<QString>{"evt_3"});
        settings.setValue(SettingKeys::awaySince, std::optional<QDateTime>(kNine));
        settings.setValue(SettingKeys::shareDot, true);
        settings.setValue(SettingKeys::showEmails, false);
        settings.setValue(SettingKeys::notificationSound, false);
        settings.setValue(SettingKeys::monthlyReminder, false);
        settings.setValue(SettingKeys::haptics, false);
        settings.setValue(SettingKeys::notice(NoticeKind::paymentReceived), true);
    }
    const Settings again(path);
    EXPECT_EQ(again.accounts(), QByteArray("[]"));
    EXPECT_EQ(again.selection(), "ab12cd34");
    EXPECT_EQ(again.period(), Period::last12m);
    EXPECT_EQ(again.menuBarMode(), MenuBarMode::amountWithCurrency);
    EXPECT_EQ(again.menuBarMetric(), MenuBarMetric::mrr);
    EXPECT_EQ(again.menuBarAccount(), "gone");
    EXPECT_EQ(again.pollSeconds(), 60);
    EXPECT_EQ(again.currency(), "eur");
    EXPECT_TRUE(again.showPayments());
    EXPECT_TRUE(again.subtractRecurringDiscounts());
    EXPECT_FALSE(again.churnOnSchedule());
    EXPECT_TRUE(again.backgroundMode());
    EXPECT_EQ(joined(again.unreadEventIds()), "evt_1,evt_2");
    EXPECT_EQ(joined(again.awayEventIds()), "evt_3");
    EXPECT_EQ(again.awaySince(), kNine);
    EXPECT_TRUE(again.shareDot());
    EXPECT_FALSE(again.showEmails());
    EXPECT_FALSE(again.notificationSound());
    EXPECT_FALSE(again.monthlyReminder());
    EXPECT_FALSE(again.haptics());
    EXPECT_TRUE(again.isEnabled(NoticeKind::paymentReceived));
}

TEST(SettingsFile, UnreadableFileReadsAsDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/settings.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{not json");
    file.close();
    const Settings settings(path);
    EXPECT_EQ(settings.pollSeconds(), 15);
    EXPECT_TRUE(settings.churnOnSchedule());
    EXPECT_EQ(settings.currency(), "auto");
}

} // namespace
} // namespace zephlow
