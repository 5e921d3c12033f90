// The screen of one customer story: a header with the story's title and a
// Stripe link, then the customer's identity, the story's sentence, the
// timeline of its facts, the customer's subscriptions with their spans and
// the lifetime payments. The subscriptions and a fresh customer record are
// loaded once through the engine of the story's account; the load belongs
// to the screen and to that engine, and ends quietly when either is gone.
#pragma once

#include "core/story.h"
#include "screens/activity/story_sections.h"
#include "screens/activity/subscription_row.h"
#include "sync/customer_detail.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace zephlow {

class AccountEngine;
class CappedScroll;
class OpenFailure;
class Store;
class TextButton;
class TimelineRow;

struct StoryScreenStyle {
    qreal cap = 540;
    qreal paddingX = 16;
    qreal paddingY = 14;
    qreal spacing = 14;
    qreal sectionSpacing = 6;
    qreal labelLeading = 4;
    qreal labelSpacing = 4;
    qreal timelinePaddingY = 6;
    qreal spansPaddingX = 12;
    qreal spansTop = 12;
    qreal spansBottom = 4;
    qreal dividerInset = 12;
};

// What the subscriptions card shows.
struct SubscriptionsModel {
    // Nothing loaded yet: the loading row alone.
    bool loading = true;
    // The load's error, or "No subscriptions.".
    std::optional<QString> message;
    std::optional<SpansModel> spans;
    QList<SubscriptionRowModel> rows;

    // Shows at most the six newest subscriptions.
    static constexpr qsizetype kMaxShown = 6;

    [[nodiscard]] static SubscriptionsModel make(const Store &store, const Story &story,
                                                 const std::optional<CustomerDetail> &detail, qint64 now);
    [[nodiscard]] bool newestFirstNote() const { return rows.size() >= 2; }

    bool operator==(const SubscriptionsModel &) const = default;
};

class StoryScreen : public QWidget
{
    Q_OBJECT

public:
    using Style = StoryScreenStyle;

    // A preset detail is shown as loaded and nothing is fetched.
    StoryScreen(Store &store, Story story, std::function<void()> onBack,
                std::optional<CustomerDetail> preset = std::nullopt, QWidget *parent = nullptr);

    [[nodiscard]] const Story &story() const { return m_story; }
    [[nodiscard]] IdentityView *identityView() const { return m_identity; }
    [[nodiscard]] const std::optional<CustomerDetail> &detail() const { return m_detail; }
    [[nodiscard]] bool loading() const { return m_loading; }

    // The parts, for tests and the screenshot mode.
    [[nodiscard]] const IdentityModel &identity() const;
    [[nodiscard]] const SentenceModel &sentence() const;
    [[nodiscard]] const QList<TimelineRow *> &timelineRows() const { return m_timeline; }
    // Null while the story has no customer.
    [[nodiscard]] QWidget *subscriptionsSection() const { return m_subsSection; }
    [[nodiscard]] const SubscriptionsModel &subscriptions() const { return m_subs; }
    // The lifetime block; hidden when left out.
    [[nodiscard]] LifetimeView *lifetime() const { return m_lifetime; }
    [[nodiscard]] CappedScroll *scroll() const { return m_scroll; }
    // Null without a page to open.
    [[nodiscard]] TextButton *stripeButton() const { return m_stripe; }
    // Where the screen's links say that no browser opened.
    [[nodiscard]] OpenFailure *openFailure() const { return m_openFailure; }

    // Loads the detail when it is due; runs once the screen is made. The
    // detail is loaded once per screen, whatever it holds.
    void load();

private:
    void rebuild();
    void rebuildSubscriptions();
    void setDetail(CustomerDetail detail);
    [[nodiscard]] QWidget *sectionHeader(const QString &title, QWidget *parent, QWidget **note = nullptr);

    Store &m_store;
    Story m_story;
    std::function<void()> m_onBack;
    Style m_style;
    std::optional<CustomerDetail> m_detail;
    bool m_loading = false;

    TextButton *m_stripe = nullptr;
    OpenFailure *m_openFailure = nullptr;
    CappedScroll *m_scroll = nullptr;
    IdentityView *m_identity = nullptr;
    SentenceCard *m_sentence = nullptr;
    QList<TimelineRow *> m_timeline;
    QWidget *m_subsSection = nullptr;
    QWidget *m_newestNote = nullptr;
    QWidget *m_subsCard = nullptr;
    QVBoxLayout *m_subsLayout = nullptr;
    SubscriptionsModel m_subs;
    bool m_subsBuilt = false;
    LifetimeView *m_lifetime = nullptr;
};

} // namespace zephlow
