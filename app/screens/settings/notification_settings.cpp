// The notifications card: background mode, one switch per kind of activity,
// the sound, the monthly card reminder and a test notification.
#include "panel/panel_services.h"
#include "screens/common/form_kit.h"
#include "screens/settings/settings_sections.h"
#include "screens/settings/settings_texts.h"
#include "store/store.h"
#include "store/store_observer.h"
#include "ui/badges.h"
#include "ui/banners.h"
#include "ui/buttons.h"
#include "ui/painted_view.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>

namespace zephlow {

namespace {

// Measurements of this card's own rows. The reminder row has its own height, 40 instead of 36,
// because it stacks two lines of text.
struct NotifyRowStyle {
    int leading = 10;
    int trailing = 8;
    int spacing = 10;
    int minHeight = 36;
    int reminderHeight = 40;
    qreal iconSize = 22;
    qreal symbolSize = 11;
    qreal symbolFrame = 22;
    qreal labelSize = 12;
    qreal disabledOpacity = 0.45;
    qreal offSize = 11;
};

// One kind of notice with the text and icon of its row. The label is a plain char pointer so that
// the table can be constexpr; buildRows() reads it as Latin-1, so it must hold no other
// characters.
struct Category {
    NoticeKind kind;
    const char *label;
    FactKind icon;
};

// The order here is the order of the rows and of the values at the end of model(). An entry added
// to the table gets its switch and its place in the model with no other change.
constexpr Category kCategories[] = {
    { NoticeKind::newSubscription, "New subscriptions and trials", FactKind::signup },
    { NoticeKind::subscriptionChanged, "Upgrades, add-ons and other changes", FactKind::upgrade },
    { NoticeKind::subscriptionCanceled, "Cancellations", FactKind::canceled },
    { NoticeKind::paymentReceived, "Every payment", FactKind::payment },
    { NoticeKind::paymentFailed, "Failed payments", FactKind::paymentFailed },
    { NoticeKind::refund, "Refunds", FactKind::refund },
};

// Gives the row its layout and returns it for the caller to fill from left to right. The row owns
// the layout, and must not have one already.
QHBoxLayout *iconRow(QWidget *row, int minHeight)
{
    const NotifyRowStyle st;
    row->setMinimumHeight(minHeight);
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(st.leading, 0, st.trailing, 0);
    box->setSpacing(st.spacing);
    return box;
}

} // namespace

NotificationsSection::NotificationsSection(Store &store, SettingsState &state, QWidget *parent)
    : SettingsSection(store, state, parent)
{
    // Background mode comes from the store, the other switches from Settings through
    // followSettings(). Nothing in this class watches m_state or PanelServices, so after a change
    // there rebuild() or requestRebuild() has to be called.
    observe(store, this, { Store::Field::backgroundMode }, [this] { rebuild(); });
    followSettings();
    rebuild();
}

QString NotificationsSection::title() const
{
    return tr("Notifications");
}

QVariantList NotificationsSection::model() const
{
    const Settings &settings = m_store.settings();
    // Only whether a function is set goes into the model, since functions cannot be compared. That
    // is enough: the button's handler looks the function up again when it is pressed.
    QVariantList values { m_store.backgroundMode(), settings.notificationSound(), settings.monthlyReminder(),
        m_state.notificationsAllowed, bool(PanelServices::shared().openNotificationSettings) };
    for (const Category &category : kCategories)
        values << settings.isEnabled(category.kind);
    return values;
}

void NotificationsSection::buildRows(QVBoxLayout *rows)
{
    const NotifyRowStyle st;
    QWidget *parent = rows->parentWidget();
    Store &store = m_store;
    // Taken by reference for the handlers below, which write straight to the store's settings and
    // not to a copy.
    Settings &settings = store.settings();
    const bool background = store.backgroundMode();

    auto *backgroundSwitch = new MiniSwitch(background, parent);
    backgroundSwitch->setObjectName(QStringLiteral("backgroundMode"));
    // Setting the mode may lead to a rebuild while this handler still runs. rebuild() hides the
    // old rows and deletes them later, so the switch outlives its own signal.
    connect(backgroundSwitch, &MiniSwitch::turned, this, [&store](bool on) { store.setBackgroundMode(on); });
    rows->addWidget(settingsRow(tr("Background mode"), backgroundSwitch, parent));
    rows->addWidget(settingsNote(SettingsTexts::backgroundNote(background), 0, 8, parent));
    rows->addWidget(settingsDivider(parent));

    bool first = true;
    for (const Category &category : kCategories) {
        // Dividers go between the categories only. The one above the first was already added after
        // the background note, so six categories add five here.
        if (!first)
            rows->addWidget(settingsDivider(parent));
        first = false;
        auto *row = new QWidget(parent);
        QHBoxLayout *box = iconRow(row, st.minHeight);
        box->addWidget(new PaintedView<FactIcon>(FactIcon { category.icon, st.iconSize }, row));
        box->addWidget(textLabel(QString::fromLatin1(category.label), st.labelSize, Palette::primary(),
            QFont::Normal, false, row));
        box->addStretch(1);
        auto *on = new MiniSwitch(settings.isEnabled(category.kind), row);
        on->setObjectName(Settings::noticeKey(category.kind));
        // Copied by value for the handler, which runs long after the loop has ended.
        const NoticeKind kind = category.kind;
        connect(on, &MiniSwitch::turned, this,
            [&settings, kind](bool value) { settings.setEnabled(kind, value); });
        box->addWidget(on);
        rows->addWidget(row);
    }
    rows->addWidget(settingsDivider(parent));

    // Read once, so that the symbol, the preview button and the switch of one build agree. When
    // the setting changes, a rebuild replaces all three together.
    const bool sound = settings.notificationSound();
    auto *soundRow = new QWidget(parent);
    soundRow->setObjectName(QStringLiteral("soundRow"));
    QHBoxLayout *soundBox = iconRow(soundRow, st.minHeight);
    soundBox->addWidget(
        new SymbolLabel(sound ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("speaker.slash.fill"),
            st.symbolSize, Palette::secondary(), st.symbolFrame, QFont::Normal, soundRow));
    soundBox->addWidget(
        textLabel(tr("Play a sound"), st.labelSize, Palette::primary(), QFont::Normal, false, soundRow));
    auto *preview = new IconButton(QStringLiteral("play.fill"), IconButtonStyle { 18, 8 }, soundRow);
    preview->setObjectName(QStringLiteral("previewSound"));
    preview->setToolTip(tr("Hear the sound"));
    // Hidden while the sound is off, keeping its place.
    QSizePolicy keep = preview->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    preview->setSizePolicy(keep);
    preview->setVisible(sound);
    connect(preview, &QAbstractButton::clicked, this, [] { PanelServices::shared().previewSound(); });
    soundBox->addWidget(preview);
    soundBox->addStretch(1);
    auto *soundSwitch = new MiniSwitch(sound, soundRow);
    soundSwitch->setObjectName(QStringLiteral("notificationSound"));
    // Only the user's switching on plays the sound: never opening the screen.
    connect(soundSwitch, &MiniSwitch::turned, this, [&settings](bool on) {
        // Settings::changed is answered by requestRebuild(), which waits for the next turn of the
        // event loop, so this handler finishes before its switch is replaced.
        settings.setNotificationSound(on);
        if (on)
            PanelServices::shared().previewSound();
    });
    soundBox->addWidget(soundSwitch);
    // Background mode overrides the sound. Disabling the row disables the preview button and the
    // switch inside it, while the switch still shows the stored choice, which counts again once
    // the mode is off. The effect fades the whole row to 0.45, and the row owns it.
    if (background) {
        soundRow->setEnabled(false);
        auto *fade = new QGraphicsOpacityEffect(soundRow);
        fade->setOpacity(st.disabledOpacity);
        soundRow->setGraphicsEffect(fade);
    }
    rows->addWidget(soundRow);
    rows->addWidget(settingsDivider(parent));

    auto *reminderRow = new QWidget(parent);
    QHBoxLayout *reminderBox = iconRow(reminderRow, st.reminderHeight);
    reminderBox->addWidget(new SymbolLabel(QStringLiteral("calendar"), st.symbolSize, Palette::secondary(),
        st.symbolFrame, QFont::Normal, reminderRow));
    auto *reminderTexts = new QVBoxLayout;
    reminderTexts->setSpacing(1);
    reminderTexts->addWidget(textLabel(tr("Monthly MRR card reminder"), st.labelSize, Palette::primary(),
        QFont::Normal, false, reminderRow));
    reminderTexts->addWidget(textLabel(
        tr("Last day of the month and the 1st"), 10.5, Palette::faint(), QFont::Normal, false, reminderRow));
    reminderBox->addLayout(reminderTexts);
    reminderBox->addStretch(1);
    // Built apart from the categories because it is a setting of its own, not a NoticeKind.
    // Background mode does not disable it.
    auto *reminder = new MiniSwitch(settings.monthlyReminder(), reminderRow);
    reminder->setObjectName(QStringLiteral("monthlyReminder"));
    connect(reminder, &MiniSwitch::turned, this, [&settings](bool on) { settings.setMonthlyReminder(on); });
    reminderBox->addWidget(reminder);
    rows->addWidget(reminderRow);
    rows->addWidget(settingsDivider(parent));

    auto *testRow = new QWidget(parent);
    testRow->setMinimumHeight(34);
    auto *testBox = new QHBoxLayout(testRow);
    testBox->setContentsMargins(12, 0, 6, 0);
    const PanelServices &services = PanelServices::shared();
    // One of three texts fills the left side: a hint while notifications are allowed, a button
    // when they are not but their settings can be opened, or a plain label when neither holds.
    // Both conditions are in model(), so the row changes with them. The test button follows in all
    // three cases.
    if (m_state.notificationsAllowed) {
        testBox->addWidget(textLabel(tr("Click a notification to open it in Stripe."), 11, Palette::faint(),
            QFont::Normal, false, testRow));
    } else if (services.openNotificationSettings) {
        auto *open = new TextButton(
            tr("Turn on notifications in your desktop's settings"), Palette::orange(), testRow);
        open->setObjectName(QStringLiteral("openNotificationSettings"));
        connect(open, &QAbstractButton::clicked, this, [] {
            // Looked up again at the press, because the function may have been replaced or cleared
            // since the row was built; an empty one would throw if called. The inner name hides
            // the button's.
            if (const auto &open = PanelServices::shared().openNotificationSettings)
                open();
        });
        testBox->addWidget(open);
    } else {
        // Nothing to open, but the user still learns why no notification comes.
        QLabel *off = textLabel(tr("This desktop isn't showing notifications"), st.offSize, Palette::orange(),
            QFont::Normal, false, testRow);
        off->setObjectName(QStringLiteral("notificationsOff"));
        testBox->addWidget(off);
    }
    testBox->addStretch(1);
    auto *test = new TextButton(tr("Send test"), Palette::accent(), testRow);
    test->setObjectName(QStringLiteral("sendTest"));
    // The handler uses the store directly, so it does not depend on the row once the panel has
    // closed.
    connect(test, &QAbstractButton::clicked, this, [&store] {
        // The tray's panel goes first, so the notification is not under it;
        // the window of a desktop without a tray stays.
        PanelServices::shared().closePanel();
        store.sendTestNotification();
    });
    testBox->addWidget(test);
    rows->addWidget(testRow);
}

} // namespace zephlow
