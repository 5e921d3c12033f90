/*
 * Builds the MRR tab and keeps it in step with the store. MrrTabModel::make gathers the figures
 * and texts into one comparable value, and MrrScreen::rebuild hands its parts to the child views
 * when that value has changed. The constructor assembles a capped scroll area with the hero, the
 * titled cards and a footnote, then observes the store and builds once itself. Control runs in a
 * loop: a switch writes a setting to the store, the store's change triggers a rebuild, and the
 * rebuild sets the switch and the figures from the store.
 */
#include "screens/mrr/mrr_screen.h"

#include "core/money.h"
#include "screens/common/form_kit.h"
#include "screens/mrr/mrr_hero.h"
#include "screens/mrr/mrr_lines.h"
#include "screens/common/screen_text.h"
#include "store/store.h"
#include "store/store_observer.h"
#include "ui/capped_scroll.h"
#include "ui/fonts.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zephlow {

namespace {

struct MrrScreenStyle {
    qreal cap = 640;
    int paddingX = 16;
    int paddingTop = 4;
    int paddingBottom = 16;
    int spacing = 16;
    int sectionSpacing = 6;
    int labelLeading = 4;
    qreal labelSize = 11;
    qreal cardRadius = 16;
    qreal dividerInset = 12;
    int settingPadding = 12;
    int settingSpacing = 4;
    qreal settingTitleSize = 12;
    qreal noteSize = 10.5;
    int footnotePadding = 12;
    int footnoteInset = 4;
};

const MrrScreenStyle kMrrStyle;

// The text wraps, so its height follows from its width, and the size policy has to say so for the
// layouts to give it enough room.
TextBlock *note(const QString &text, QWidget *parent)
{
    auto *block = new TextBlock(
        { text, Fonts::system(kMrrStyle.noteSize), Palette::faint(), false, Qt::AlignLeft | Qt::AlignTop },
        parent);
    block->setSizePolicy(heightForWidthPolicy());
    block->setKeepsPixels(true);
    return block;
}

// A titled card: the title outside, the card below it.
QWidget *section(const QString &title, QWidget *card, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kMrrStyle.sectionSpacing);
    auto *label = new TextLine(
        { title, Fonts::system(kMrrStyle.labelSize, QFont::DemiBold), Palette::secondary() }, box);
    label->setKeepsPixels(true);
    auto *labelRow = new QHBoxLayout;
    labelRow->setContentsMargins(kMrrStyle.labelLeading, 0, 0, 0);
    labelRow->addWidget(label);
    labelRow->addStretch(1);
    stack->addLayout(labelRow);
    // The card moves under the section's box, so showing or hiding the box takes the title and the
    // card along. rebuild relies on this for the account section.
    card->setParent(box);
    stack->addWidget(card);
    return box;
}

// The frame is created without a parent, so the caller has to place it, here through section().
// Called without a widget it gives an empty card whose vertical layout the caller fills.
CardFrame *card(QWidget *only = nullptr)
{
    auto *frame = new CardFrame(kMrrStyle.cardRadius);
    auto *stack = new QVBoxLayout(frame);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    if (only) {
        only->setParent(frame);
        stack->addWidget(only);
    }
    return frame;
}

// A switch row: the title and the switch, the note wrapping below.
QWidget *settingRow(const QString &title, const QString &text, MiniSwitch **toggle, QWidget *parent)
{
    // The new switch is handed back through toggle, which must not be null. The row owns the
    // switch as its parent, so the caller's pointer is only a reference to it.
    auto *row = new QWidget(parent);
    auto *stack = new QVBoxLayout(row);
    const int pad = kMrrStyle.settingPadding;
    stack->setContentsMargins(pad, pad, pad, pad);
    stack->setSpacing(kMrrStyle.settingSpacing);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    auto *label = new TextLine({ title, Fonts::system(kMrrStyle.settingTitleSize), Palette::primary() }, row);
    label->setKeepsPixels(true);
    line->addWidget(label);
    line->addStretch(1);
    *toggle = new MiniSwitch(false, row);
    (*toggle)->setAccessibleName(title);
    line->addWidget(*toggle);
    stack->addLayout(line);
    stack->addWidget(note(text, row));
    return row;
}

} // namespace

MrrTabModel MrrTabModel::make(const Store &store, const QDateTime &now)
{
    // The result is a plain value with no link back to the store, which lets rebuild compare it
    // with the previous one.
    const DashboardData &data = store.data();
    const QString &display = store.display();
    // Worked out once and used twice, as the tooltip material of the hero and at the end of the
    // footnote, so both give the same rate.
    const std::optional<QString> rateNote = MrrTexts::rateNote(data, display, store.currencies());
    MrrTabModel m;
    m.hero = MrrHero::make(data, display, MrrTexts::subtitle(store.selection(), store.accounts()), rateNote);
    // The two settings are copied into the model first and the breakdown is made from those
    // copies, so the switches and the lines beside them cannot disagree.
    m.subtractLimited = store.subtractLimitedDiscounts();
    m.churnOnSchedule = store.churnOnSchedule();
    m.breakdown = MrrTexts::breakdown(data, display, m.subtractLimited, m.churnOnSchedule);
    m.footnote = MrrTexts::footnote(rateNote);
    m.movement = MovementTableModel::make(data.movement, display);
    m.counts = MrrTexts::counts(data);
    if (store.accounts().size() >= 2 && !store.selection())
        m.accounts = accountLines(store, now);
    return m;
}

QList<MrrLine> MrrTabModel::accountLines(const Store &store, const QDateTime &now)
{
    QList<MrrLine> lines;
    // Each engine is computed in a list of its own, so its line holds that account's MRR and not a
    // share of the combined one. All lines use the same now and the store's display currency. An
    // account without an MRR keeps its line and shows a dash.
    for (AccountEngine *engine : store.orderedEngines()) {
        const AccountConfig &config = engine->config();
        const std::optional<qint64> mrr = store.compute({ engine }, now).mrr;
        MrrLine line { config.name,
            mrr ? Money::format(*mrr, store.display(), false, true) : QStringLiteral("\u2014") };
        line.dot = AccountDot { config.color, 8 };
        lines << line;
    }
    return lines;
}

MrrScreen::MrrScreen(Store &store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    // Starts without a parent and is handed to the scroll area at the end of the constructor, once
    // it has been filled.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kMrrStyle.paddingX, kMrrStyle.paddingTop, kMrrStyle.paddingX, kMrrStyle.paddingBottom);
    column->setSpacing(kMrrStyle.spacing);

    m_hero = new MrrHeroView(content);
    column->addWidget(m_hero);

    // How it adds up: the lines, the two switches and the footnote.
    CardFrame *addsUp = card();
    // The cast holds because card() always installs a QVBoxLayout on the frame. Changing the
    // layout type there would break this line without a compile error.
    auto *addsUpStack = static_cast<QVBoxLayout *>(addsUp->layout());
    m_breakdown = new MrrLinesView(addsUp);
    addsUpStack->addWidget(m_breakdown);
    addsUpStack->addWidget(new Divider(kMrrStyle.dividerInset, addsUp));
    addsUpStack->addWidget(settingRow(QStringLiteral("Subtract time-limited coupons"),
        QStringLiteral("Stripe subtracts forever coupons always, and time-limited ones "
                       "only when \"Subtract recurring discounts from MRR\" is on."),
        &m_subtract, addsUp));
    addsUpStack->addWidget(new Divider(kMrrStyle.dividerInset, addsUp));
    addsUpStack->addWidget(settingRow(QStringLiteral("Count cancellations when scheduled"),
        QStringLiteral("Matches \"Count canceled subscriptions as churn: Immediately\". "
                       "Off counts a subscription until it ends."),
        &m_churn, addsUp));
    // Left empty here; the first rebuild sets its text.
    m_footnote = note({}, addsUp);
    auto *footnoteBox = new QVBoxLayout;
    footnoteBox->setContentsMargins(
        kMrrStyle.footnotePadding, 0, kMrrStyle.footnotePadding, kMrrStyle.footnotePadding);
    footnoteBox->addWidget(m_footnote);
    addsUpStack->addLayout(footnoteBox);
    column->addWidget(section(QStringLiteral("How it adds up"), addsUp, content));
    // The switches write the store; its recompute brings the new figures.
    connect(
        m_subtract, &MiniSwitch::turned, this, [this](bool on) { m_store.setSubtractLimitedDiscounts(on); });
    connect(m_churn, &MiniSwitch::turned, this, [this](bool on) { m_store.setChurnOnSchedule(on); });

    // Created without a parent, like the two line views below, because card() takes the widget
    // over and puts it in the frame.
    m_movement = new MovementTableView;
    column->addWidget(section(QStringLiteral("Last 30 days"), card(m_movement), content));

    m_counts = new MrrLinesView;
    column->addWidget(section(QStringLiteral("Subscriptions"), card(m_counts), content));

    m_accounts = new MrrLinesView;
    // The whole section is kept, not just its card, so that rebuild can hide the title together
    // with the lines.
    m_accountsSection = section(QStringLiteral("By account"), card(m_accounts), content);
    column->addWidget(m_accountsSection);

    auto *footnote
        = note(QStringLiteral("Stripe's MRR chart refreshes about once a day, so today's changes show "
                              "here first."),
            content);
    auto *footnoteRow = new QVBoxLayout;
    footnoteRow->setContentsMargins(kMrrStyle.footnoteInset, 0, kMrrStyle.footnoteInset, 0);
    footnoteRow->addWidget(footnote);
    column->addLayout(footnoteRow);
    column->addStretch(1);

    // Glyphs are most of what a frame of the tab costs, the figure's above
    // all (too big for Qt's glyph cache, filled from its outlines): the
    // texts copy back what they painted until their model or the pixels
    // under them change. The cards' own pictures cost no more to draw.
    for (PaintedWidget *view :
        std::initializer_list<PaintedWidget *> { m_hero, m_breakdown, m_movement, m_counts, m_accounts })
        view->setKeepsPixels(true);

    // Everything above lives in content, so the tab's own layout holds just this one widget, edge
    // to edge; the margins belong to the column inside.
    m_scroll = new CappedScroll(kMrrStyle.cap, std::nullopt, true, content, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_scroll);

    using F = Store::Field;
    // These are the store fields the model depends on. If MrrTabModel::make starts to read another
    // one, it has to be added here, or a change to it would leave the tab showing old values until
    // some listed field changes.
    observe(store, this,
        { F::data, F::display, F::accounts, F::selection, F::currencies, F::subtractLimitedDiscounts,
            F::churnOnSchedule },
        [this] { rebuild(); });
    // The observer answers later changes, so the first fill is done by hand. It must come after
    // all the child views exist, since rebuild uses their pointers unchecked.
    rebuild();
}

void MrrScreen::rebuild()
{
    // Counts every build, including those that end in the early return below.
    ++m_builds;
    MrrTabModel model = MrrTabModel::make(m_store, m_store.now());
    // An equal model leaves the views untouched. The first build goes through regardless, because
    // the widgets have not yet been given any model: the churn switch, for one, is created off
    // while a default MrrTabModel has churnOnSchedule true.
    if (model == m_model && m_builds > 1)
        return;
    m_model = std::move(model);
    m_hero->setModel(m_model.hero);
    m_breakdown->setModel({ m_model.breakdown });
    m_subtract->setOn(m_model.subtractLimited);
    m_churn->setOn(m_model.churnOnSchedule);
    m_footnote->setText(m_model.footnote);
    m_movement->setModel(m_model.movement);
    m_counts->setModel({ m_model.counts });
    // A hidden widget takes no room in its layout, so the cards below and above close up. The
    // account view is not given a new model while hidden; it gets a fresh one in the same rebuild
    // that shows it again.
    m_accountsSection->setVisible(m_model.accounts.has_value());
    if (m_model.accounts)
        m_accounts->setModel({ *m_model.accounts });
}

} // namespace zephlow
