/*
 * Builds the screen of one story once and then only feeds it new models. The constructor lays out
 * the sections, starts observing the store, fills the sections and asks for the customer's detail.
 * A store change or the arrival of the detail leads to the same rebuild, which makes each
 * section's model afresh from the store, the story and the detail. The subscriptions card is the
 * one part whose widgets are replaced, and only when its model differs.
 */
#include "screens/activity/story_screen.h"

#include "core/piece_separator.h"
#include "panel/avatar_source.h"
#include "panel/open_failure.h"
#include "screens/activity/subscription_spans.h"
#include "screens/activity/subscription_status.h"
#include "screens/activity/timeline_row.h"
#include "screens/common/screen_text.h"
#include "store/store.h"
#include "store/store_observer.h"
#include "ui/buttons.h"
#include "ui/capped_scroll.h"
#include "ui/fmt.h"
#include "ui/fonts.h"
#include "ui/sub_header.h"
#include "ui/text.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zephlow {

namespace {

TextModel sectionLabel(const QString &text)
{
    return {text, Fonts::system(11, QFont::DemiBold), Palette::secondary()};
}

// The engine's answer, or none when the engine went away meanwhile.
QCoro::Task<std::optional<CustomerDetail>> loadFrom(QPointer<AccountEngine> engine, QString customer)
{
    // Both parameters are held by value, so they stay valid in the coroutine while it waits; the
    // caller must pass an engine that is not null.
    CustomerDetail detail = co_await engine->loadDetail(std::move(customer));
    // The engine may have been destroyed or retired during the wait. The null test has to come
    // first, as the second test calls into the engine.
    if (!engine || engine->retired())
        co_return std::nullopt;
    co_return detail;
}

} // namespace

// Without a detail the model stays in its loading state. With one it carries a message, rows or
// both: an error does not end the work, so subscriptions that came along with it are still listed.
SubscriptionsModel SubscriptionsModel::make(const Store &store, const Story &story,
                                            const std::optional<CustomerDetail> &detail, qint64 now)
{
    SubscriptionsModel m;
    if (!detail)
        return m;
    m.loading = false;
    if (detail->error)
        m.message = detail->error;
    else if (detail->subscriptions.isEmpty()) {
        m.message = QStringLiteral("No subscriptions.");
    }
    // Ordered before cutting, so that the limit drops the tail: of nine subscriptions the first
    // six stay, while a list of four is left whole.
    const QList<SubSnapshot> shown = SubStatus::ordered(detail->subscriptions).mid(0, kMaxShown);
    const AccountEngine *engine = store.engine(story.accountId);
    // The account may have no engine at the moment; the rows are then made with an empty catalog.
    const Catalog catalog = engine ? engine->catalog() : Catalog();
    // The chart compares subscriptions, so a single one gets none. The labels are added in the
    // order of the shown list, which keeps label i with subscription i.
    if (shown.size() >= 2) {
        SpansModel spans{shown, {}, now};
        for (const SubSnapshot &sub : shown)
            spans.labels << SubscriptionSpans::label(sub, store.rates(), store.display(), now);
        m.spans = std::move(spans);
    }
    for (qsizetype i = 0; i < shown.size(); ++i)
        m.rows << SubscriptionRowModel::make(shown[i], catalog, store.rates(), store.display(), now,
                                             i == 0 && shown.size() >= 2);
    return m;
}

// The order matters: the rebuild writes into the section widgets, so they must all exist before
// the store is observed and before the first rebuild. The load comes last, once the screen can
// already show its loading row. The story was moved into the member, so the body reads only
// m_story.
StoryScreen::StoryScreen(Store &store, Story story, std::function<void()> onBack,
                         std::optional<CustomerDetail> preset, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_story(std::move(story))
    , m_onBack(std::move(onBack))
    , m_detail(std::move(preset))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Without a customer page the button stays null and the header is given that null. The click
    // handler keeps its own copy of the URL, so it does not depend on the store later.
    if (const std::optional<QUrl> url = store.customerURL(m_story)) {
        m_stripe = new TextButton(QStringLiteral("Stripe"), Palette::accent());
        m_stripe->setTrailingSymbol(QStringLiteral("arrow.up.forward"));
        m_stripe->setToolTip(QStringLiteral("Open this customer in Stripe"));
        connect(m_stripe, &TextButton::clicked, this, [this, url = *url] { OpenFailure::open(m_stripe, url); });
    }
    layout->addWidget(new SubHeader(m_story.title(), Fmt::full(m_story.start()), m_onBack, m_stripe, this));
    layout->addWidget(new StoryDivider(0, this));

    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(int(m_style.paddingX), int(m_style.paddingY), int(m_style.paddingX),
                              int(m_style.paddingY));
    stack->setSpacing(int(m_style.spacing));

    // Under the header, for its Stripe link and the timeline's.
    m_openFailure = new OpenFailure(content);
    stack->addWidget(m_openFailure);
    m_identity = new IdentityView(AvatarSource::shared(), store.settings(), content);
    m_identity->setSizePolicy(heightForWidthPolicy());
    stack->addWidget(m_identity);
    m_sentence = new SentenceCard(content);
    m_sentence->setSizePolicy(heightForWidthPolicy());
    stack->addWidget(m_sentence);

    // The timeline: one row per fact, the last one ending the line.
    auto *timeline = new QWidget(content);
    auto *timelineStack = new QVBoxLayout(timeline);
    timelineStack->setContentsMargins(0, 0, 0, 0);
    timelineStack->setSpacing(int(m_style.sectionSpacing));
    timelineStack->addWidget(sectionHeader(QStringLiteral("What happened"), timeline));
    auto *card = new StoryCard(timeline);
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, int(m_style.timelinePaddingY), 0, int(m_style.timelinePaddingY));
    rows->setSpacing(0);
    // The flag marks the last fact: with three facts it is true for i = 2 only. The rows are
    // remembered in the order of the facts, which the rebuild relies on.
    for (qsizetype i = 0; i < m_story.facts.size(); ++i) {
        auto *row = new TimelineRow(TimelineRowModel::make(store, m_story.facts[i], i + 1 == m_story.facts.size()),
                                    card);
        rows->addWidget(row);
        m_timeline << row;
    }
    timelineStack->addWidget(card);
    stack->addWidget(timeline);

    // A story without a customer has no subscriptions section, and its pointers stay null; the
    // code that fills the card tests for that.
    if (m_story.customerId) {
        m_subsSection = new QWidget(content);
        auto *section = new QVBoxLayout(m_subsSection);
        section->setContentsMargins(0, 0, 0, 0);
        section->setSpacing(int(m_style.sectionSpacing));
        section->addWidget(sectionHeader(QStringLiteral("Subscriptions"), m_subsSection, &m_newestNote));
        m_subsCard = new StoryCard(m_subsSection);
        m_subsLayout = new QVBoxLayout(m_subsCard);
        m_subsLayout->setContentsMargins(0, 0, 0, 0);
        m_subsLayout->setSpacing(0);
        section->addWidget(m_subsCard);
        stack->addWidget(m_subsSection);
    }

    // Starts with an empty model; the first rebuild, still inside this constructor, fills it or
    // hides it.
    m_lifetime = new LifetimeView({}, content);
    stack->addWidget(m_lifetime);
    stack->addStretch(1);

    m_scroll = new CappedScroll(m_style.cap, std::nullopt, true, content, this);
    layout->addWidget(m_scroll, 1);

    using F = Store::Field;
    // Registered after the widgets are made, because each notice runs a full rebuild over them.
    observe(store, this, {F::data, F::display, F::accounts, F::currencies, F::marketRates}, [this] { rebuild(); });
    rebuild();
    load();
}

QWidget *StoryScreen::sectionHeader(const QString &title, QWidget *parent, QWidget **note)
{
    auto *header = new QWidget(parent);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(int(m_style.labelLeading), 0, 0, 0);
    row->setSpacing(int(m_style.labelSpacing));
    row->addWidget(new TextLine(sectionLabel(title), header));
    // The caller that passes a pointer gets the note back through it, hidden, and decides later
    // when to show it.
    if (note) {
        *note = new TextLine(
            {PieceSeparator::mark() + QStringLiteral(" newest first"), Fonts::system(10.5), Palette::faint()}, header);
        (*note)->hide();
        row->addWidget(*note);
    }
    row->addStretch(1);
    return header;
}

const IdentityModel &StoryScreen::identity() const
{
    return m_identity->model();
}

const SentenceModel &StoryScreen::sentence() const
{
    return m_sentence->model();
}

// Updates the existing widgets in place. The number of timeline rows never changes, as the story
// is fixed at construction, so row i can take its model from fact i again.
void StoryScreen::rebuild()
{
    m_identity->setIdentity(IdentityModel::make(m_store, m_story, m_detail));
    m_sentence->setSentence(SentenceModel::make(m_store, m_story));
    for (qsizetype i = 0; i < m_timeline.size(); ++i)
        m_timeline[i]->setRowModel(TimelineRowModel::make(m_store, m_story.facts[i], i + 1 == m_timeline.size()));
    rebuildSubscriptions();
    // No lifetime model means there is no customer, engine or charge to report. The block is
    // hidden, not removed, so a later store change can bring it back.
    if (const auto lifetime = LifetimeModel::make(m_store, m_story)) {
        m_lifetime->setModel(*lifetime);
        m_lifetime->show();
    } else {
        m_lifetime->hide();
    }
}

// Replaces the content of the subscriptions card when its model has changed; otherwise the widgets
// there are left alone.
void StoryScreen::rebuildSubscriptions()
{
    if (!m_subsSection)
        return;
    SubscriptionsModel model = SubscriptionsModel::make(m_store, m_story, m_detail, m_store.now().toSecsSinceEpoch());
    // The flag is needed for the first run: a default model is in the loading state and equals the
    // one made without a detail, so comparing alone would return here and the loading row would
    // never appear.
    if (m_subsBuilt && model == m_subs)
        return;
    m_subs = std::move(model);
    m_subsBuilt = true;
    m_newestNote->setVisible(m_subs.newestFirstNote());

    // The card's parts change only when the detail or the store does.
    while (QLayoutItem *item = m_subsLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Taking the item out of the layout leaves the widget a child of the card. It is
            // hidden at once, so it does not show through the new rows while its deletion waits
            // for the event loop.
            w->hide();
            w->deleteLater();
        }
        // A layout gives up ownership of an item it hands out with takeAt, so the item is deleted
        // here; this does not delete its widget.
        delete item;
    }
    if (m_subs.loading) {
        m_subsLayout->addWidget(new MessageRow({QStringLiteral("Loading from Stripe\u2026"), true}, m_subsCard));
        return;
    }
    if (m_subs.message)
        m_subsLayout->addWidget(new MessageRow({*m_subs.message, false}, m_subsCard));
    if (m_subs.spans) {
        // The chart sits in a holder of its own because the card's layout has no margins, which
        // lets dividers and rows run to the edges.
        auto *spans = new SpansView(*m_subs.spans, m_subsCard);
        auto *holder = new QWidget(m_subsCard);
        auto *pad = new QVBoxLayout(holder);
        // The chart keeps room above its lanes for the today line.
        const int top = int(m_style.spansTop - SpansStyle().todayOverhang);
        pad->setContentsMargins(int(m_style.spansPaddingX), top, int(m_style.spansPaddingX),
                                int(m_style.spansBottom));
        pad->addWidget(spans);
        m_subsLayout->addWidget(holder);
        m_subsLayout->addWidget(new StoryDivider(m_style.dividerInset, m_subsCard));
    }
    // Dividers go between rows, not after the last: three rows get two.
    for (qsizetype i = 0; i < m_subs.rows.size(); ++i) {
        if (i > 0)
            m_subsLayout->addWidget(new StoryDivider(m_style.dividerInset, m_subsCard));
        m_subsLayout->addWidget(new SubscriptionRow(m_subs.rows[i], m_subsCard));
    }
}

// Does nothing when a detail is present, a load is running or the story has no customer, so
// calling it again is harmless. Without an engine it also returns, leaving the screen in its
// loading state.
void StoryScreen::load()
{
    if (m_detail || m_loading || !m_story.customerId)
        return;
    AccountEngine *engine = m_store.engine(m_story.accountId);
    if (!engine)
        return;
    // Raised before the task starts, so that the reset in the callback comes after it however soon
    // the answer arrives.
    m_loading = true;
    QPointer<AccountEngine> guard(engine);
    // The answer counts only while the screen lives and the account still
    // has that engine.
    QCoro::connect(loadFrom(guard, *m_story.customerId), this, [this, guard](std::optional<CustomerDetail> detail) {
        // Lowered even when the answer is then dropped. The detail stays empty in that case, so
        // another call of load() can try again.
        m_loading = false;
        // A live engine is not enough: the account may have been given a new one during the load,
        // and the old one's answer must not be shown for it.
        if (!detail || !guard || m_store.engine(m_story.accountId) != guard.data())
            return;
        setDetail(std::move(*detail));
    });
}

void StoryScreen::setDetail(CustomerDetail detail)
{
    // An answer that holds an error is stored too, which is why it is not fetched again. The whole
    // screen is rebuilt, since the identity block prefers the customer record in the detail.
    m_detail = std::move(detail);
    rebuild();
}

} // namespace zephlow
