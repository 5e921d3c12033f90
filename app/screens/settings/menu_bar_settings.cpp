// The tray item's card: what the item shows, for which account, and how
// often the store asks Stripe.
#include "screens/common/form_kit.h"
#include "screens/common/motion.h"
#include "screens/settings/settings_sections.h"
#include "screens/settings/settings_texts.h"
#include "store/store.h"
#include "store/store_observer.h"
#include "ui/fonts.h"
#include "ui/paint_context.h"
#include "ui/shapes.h"
#include "ui/symbols.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

namespace zephlow {

namespace {

// Seconds, in menu order. A pick reaches setPollSeconds() unchanged, so these are the only values
// this card can set.
constexpr qint64 kIntervals[] = { 10, 15, 30, 60 };

struct PreviewStyle {
    qreal symbolSize = 13;
    qreal titleSize = 12;
    qreal spacing = 5;
    qreal paddingX = 8;
    qreal height = 22;
    qreal radius = 5;
    qreal fillOpacity = 0.08;
};

const PreviewStyle kPreview;

// Shared by widthFor() and paintEvent(): the width is right only while the text is measured and
// drawn in the same font.
QFont previewFont()
{
    return Fonts::system(kPreview.titleSize, QFont::Medium);
}

} // namespace

// The widget takes the width of the new title at once; m_from matters only while the motion runs.
// The motion is made here but started by showEvent(), since a preview that is not on screen has
// nothing to move.
MenuBarPreview::MenuBarPreview(std::optional<QString> title, std::optional<QString> from, QWidget *parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_from(std::move(from))
{
    setObjectName(QStringLiteral("preview"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(widthFor(m_title), int(kPreview.height));
    m_motion = new SpringMotion(this, Spring{0.2, 0.85}, [this](qreal progress) {
        const qreal from = widthFor(m_from);
        // The width runs from the old title's to the new one's: from 60 to 100, a progress of 0.5
        // gives 80. Rounding up keeps a fraction of a pixel from cutting the text.
        setFixedWidth(int(std::ceil(from + (widthFor(m_title) - from) * progress)));
        update();
    });
}

int MenuBarPreview::widthFor(const std::optional<QString> &title)
{
    qreal width = Symbols::extent(kPreview.symbolSize) + 2 * kPreview.paddingX;
    // Without a title there is only the symbol and its padding. A title that is present but empty
    // still adds the spacing, so the two cases differ by 5 pixels.
    if (title)
        width += kPreview.spacing + TabularText::width(previewFont(), *title);
    return int(std::ceil(width));
}

// The titles are compared before m_moved is set, so the one motion is used up only when there is a
// change to show.
void MenuBarPreview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing moves; later ones (the settings reopened)
    // show the title at rest.
    if (m_from != m_title && !std::exchange(m_moved, true))
        m_motion->start();
}

// Draws the symbol at full strength and, while the motion runs, fades the old title out under the
// new one at the same origin. At rest only the new title is drawn.
void MenuBarPreview::paintEvent(QPaintEvent *)
{
    const PreviewStyle &st = kPreview;
    const PaintContext ctx = PaintContext::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Shapes::rounded(rect(), st.radius), ctx.color(Palette::primary(), st.fillOpacity));
    const QColor fg = ctx.color(Palette::primary());
    const qreal extent = Symbols::extent(st.symbolSize);
    Symbols::draw(p, QStringLiteral("asterisk"), { st.paddingX + extent / 2, height() / 2.0 }, st.symbolSize,
        QFont::Normal, fg);
    const QFont font = previewFont();
    const QFontMetricsF fm(font);
    // The baseline that centres the text: with an ascent of 12 and a descent of 4 in a height of
    // 22 it is 11 + 4 = 15, so the text spans 3 to 19.
    const QPointF origin { st.paddingX + extent + st.spacing, height() / 2.0 + (fm.ascent() - fm.descent()) / 2 };
    p.setPen(fg);
    // Set after the symbol is drawn, so it binds the titles alone: the longer of the two may not
    // fit while the width is still moving.
    p.setClipRect(QRectF(rect()).adjusted(st.paddingX, 0, -st.paddingX / 2, 0));
    // A motion that is not running counts as finished, which covers a preview that never moves.
    // The clamp keeps both opacities within 0 to 1 if the spring overshoots; at 0.25 the old title
    // is drawn at 0.75 and the new one at 0.25.
    const qreal progress = m_motion->running() ? std::clamp<qreal>(m_motion->progress(), 0, 1) : 1;
    if (progress < 1 && m_from) {
        p.setOpacity(1 - progress);
        TabularText::draw(p, origin, font, *m_from);
    }
    if (m_title) {
        p.setOpacity(progress);
        TabularText::draw(p, origin, font, *m_title);
    }
}

MenuBarSection::MenuBarSection(Store &store, SettingsState &state, QWidget *parent)
    : SettingsSection(store, state, parent)
{
    // These fields match what model() reads from the store. A value added to model() needs its
    // field here too, or the card would not follow it.
    observe(store, this,
        { Store::Field::menuBarMode, Store::Field::menuBarMetric, Store::Field::menuBarAccount,
            Store::Field::menuTitle, Store::Field::pollSeconds, Store::Field::accounts },
        [this] { rebuild(); });
    // The first rows are made here and not in the base constructor, because rebuild() calls
    // virtual methods that exist only once this class is being constructed.
    rebuild();
}

QString MenuBarSection::title() const
{
    return tr("Tray item");
}

QVariantList MenuBarSection::model() const
{
    QStringList accounts;
    for (const AccountConfig &config : m_store.accounts())
        accounts << config.id << config.name;
    // An absent title and an empty one would both read as an empty string, so has_value() is
    // listed on its own. The accounts go in as id and name by turns, so a rename alone also
    // rebuilds the rows.
    return { int(m_store.menuBarMode()), m_store.menuTitle().value_or(QString()),
        m_store.menuTitle().has_value(), int(m_store.menuBarMetric()),
        m_store.menuBarAccount().value_or(QString()), m_store.pollSeconds(), accounts };
}

void MenuBarSection::buildRows(QVBoxLayout *rows)
{
    QWidget *parent = rows->parentWidget();
    // The handlers below capture this reference, which names the store itself and not a local
    // copy, so they stay valid after this method returns.
    Store &store = m_store;
    const MenuBarMode mode = store.menuBarMode();

    auto *block = new QWidget(parent);
    auto *blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(12, 12, 12, 12);
    blockColumn->setSpacing(10);
    QStringList modes;
    for (const MenuBarMode m : MenuBarModes::allCases)
        modes << SettingsTexts::modeLabel(m);
    // The mode's number serves as the selected position, and a pick goes back through allCases by
    // index. The enum's values must therefore count from 0 in the order of allCases.
    auto *picker = new Segmented(modes, int(mode), true, block);
    picker->setObjectName(QStringLiteral("menuBarMode"));
    connect(picker, &Segmented::picked, this,
        [&store](int i) { store.setMenuBarMode(MenuBarModes::allCases[i]); });
    blockColumn->addWidget(picker);
    auto *looks = new QHBoxLayout;
    looks->setSpacing(8);
    looks->addWidget(textLabel(tr("Looks like"), 11, Palette::faint(), QFont::Normal, false, block));
    const std::optional<QString> title = SettingsTexts::previewTitle(store.menuTitle(), mode);
    // The first preview of the section starts at rest.
    looks->addWidget(new MenuBarPreview(title, m_shownTitle.value_or(title), block));
    // Stored only after the preview is made, because the preview needs the earlier title to move
    // from. Set before, both titles would be equal and nothing would ever move.
    m_shownTitle = title;
    looks->addStretch(1);
    blockColumn->addLayout(looks);
    rows->addWidget(block);

    // In icon mode there is no number to choose, so the metric and account rows are left out. The
    // mode is part of model(), so changing it brings them back.
    if (mode != MenuBarMode::icon) {
        rows->addWidget(settingsDivider(parent));
        auto *metric = new PopUpButton(parent);
        metric->setObjectName(QStringLiteral("menuBarMetric"));
        QList<PopUpButton::Entry> metrics;
        for (const MenuBarMetric m : MenuBarMetrics::allCases)
            metrics.append({ SettingsTexts::metricLabel(m), MenuBarMetrics::rawValue(m) });
        metric->setEntries(metrics, MenuBarMetrics::rawValue(store.menuBarMetric()));
        connect(metric, &PopUpButton::picked, this, [&store](const QVariant &value) {
            // A raw value that names no metric leaves the setting as it was.
            if (const auto m = MenuBarMetrics::fromRaw(value.toString()))
                store.setMenuBarMetric(*m);
        });
        rows->addWidget(settingsRow(tr("Number"), metric, parent));

        // With a single account, "All accounts" and that account would be the same choice.
        if (store.accounts().size() >= 2) {
            rows->addWidget(settingsDivider(parent));
            auto *account = new PopUpButton(parent);
            account->setObjectName(QStringLiteral("menuBarAccount"));
            QList<PopUpButton::Entry> accounts { { tr("All accounts"), QString() },
                { QString(), QVariant() } };
            for (const AccountConfig &config : store.accounts())
                accounts.append({ SettingsTexts::menuAccountLabel(config.name), config.id });
            account->setEntries(accounts, store.menuBarAccount().value_or(QString()));
            connect(account, &PopUpButton::picked, this, [&store](const QVariant &value) {
                const QString id = value.toString();
                // The empty id stands for all accounts in both directions: nullopt is shown as the
                // entry with an empty value, and picking that entry stores nullopt again.
                store.setMenuBarAccount(id.isEmpty() ? std::nullopt : std::optional(id));
            });
            rows->addWidget(settingsRow(tr("For"), account, parent));
        }
    }

    rows->addWidget(settingsDivider(parent));
    auto *interval = new PopUpButton(parent);
    interval->setObjectName(QStringLiteral("pollSeconds"));
    QList<PopUpButton::Entry> intervals;
    for (const qint64 seconds : kIntervals)
        intervals.append({ SettingsTexts::intervalLabel(seconds), seconds });
    interval->setEntries(intervals, store.pollSeconds());
    connect(interval, &PopUpButton::picked, this,
        [&store](const QVariant &value) { store.setPollSeconds(value.toLongLong()); });
    rows->addWidget(settingsRow(tr("Check for new activity every"), interval, parent));
    rows->addWidget(settingsDivider(parent));
    // At the shortest interval, 10 seconds, each account costs 0.1 requests a second by the note's
    // own figures; ten accounts make one a second.
    rows->addWidget(
        settingsNote(tr("Each check is one request per account. Stripe allows 100 per second, so even "
                        "every 10 seconds is far below the limit."),
            8, 8, parent));
}

} // namespace zephlow
