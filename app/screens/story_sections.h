// The parts of the customer screen: identity, the story's sentence card,
// the card frame and dividers, message rows, the spans chart and the
// lifetime payments. Each is a model computed from the store plus a painter.
#pragma once

#include "core/story.h"
#include "screens/lifetime_payments.h"
#include "screens/subscription_spans.h"
#include "sync/customer_detail.h"
#include "ui/badges.h"
#include "ui/painted_widget.h"

#include <QStringList>
#include <QWidget>

#include <optional>

namespace zephlow {

class Store;

// Identity: the avatar, name with account tag, e-mail and customer-since.
struct IdentityModel {
    // Stands where the customer's picture goes.
    QString initials;
    QString name;
    std::optional<AccountTag> tag;
    std::optional<QString> email;
    std::optional<QString> since;

    // detail: the loaded detail, whose record wins over the engine's.
    [[nodiscard]] static IdentityModel make(const Store &store, const Story &story,
                                            const std::optional<CustomerDetail> &detail);
    // Up to two letters of a name: the first of its first and last words.
    [[nodiscard]] static QString initialsOf(const QString &name);

    bool operator==(const IdentityModel &) const = default;
};

struct IdentityLayout {
    QSizeF size;
    QRectF avatar;
    QRectF name;
    QPointF tag;
    bool showsTag = false;
    QRectF email;
    QRectF since;
};

class IdentityView : public ModelView<IdentityModel, IdentityLayout>
{
public:
    using ModelView::ModelView;

protected:
    IdentityLayout makeLayout(const IdentityModel &model, qreal width) const override;
    void paint(QPainter &p, const IdentityLayout &layout, const PaintContext &context) override;
};

// The story told in one sentence on a card of the main fact's colour.
struct SentenceModel {
    QString summary;
    std::optional<MRRChip> chip;
    FactKind kind = FactKind::payment;

    [[nodiscard]] static SentenceModel make(const Store &store, const Story &story);

    bool operator==(const SentenceModel &) const = default;
};

struct SentenceLayout {
    QSizeF size;
    QRectF text;
    QStringList lines;
    QPointF chip;
    QRectF caption;
};

class SentenceCard : public ModelView<SentenceModel, SentenceLayout>
{
public:
    using ModelView::ModelView;

protected:
    SentenceLayout makeLayout(const SentenceModel &model, qreal width) const override;
    void paint(QPainter &p, const SentenceLayout &layout, const PaintContext &context) override;
};

// A widget painted with the card look behind its children.
class StoryCard : public PaintedWidget
{
public:
    explicit StoryCard(QWidget *parent = nullptr);

protected:
    void paint(QPainter &p, const PaintContext &context) override;
};

// A hairline across the card, inset at its leading side.
class StoryDivider : public PaintedWidget
{
public:
    explicit StoryDivider(qreal inset, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {0, 1}; }

protected:
    void paint(QPainter &p, const PaintContext &context) override;

private:
    qreal m_inset;
};

// A line of quiet text in a card, with a progress ring while loading.
struct MessageModel {
    QString text;
    bool spinner = false;

    bool operator==(const MessageModel &) const = default;
};

struct MessageLayout {
    QSizeF size;
    QRectF spinner;
    QRectF text;
    QStringList lines;
};

class MessageRow : public ModelView<MessageModel, MessageLayout>
{
public:
    explicit MessageRow(MessageModel model, QWidget *parent = nullptr);
    // Room kept at the right for a button the owner places there.
    void setTrailingRoom(qreal room);

protected:
    MessageLayout makeLayout(const MessageModel &model, qreal width) const override;
    void paint(QPainter &p, const MessageLayout &layout, const PaintContext &context) override;

private:
    qreal m_trailing = 0;
};

struct SpansModel {
    QList<SubSnapshot> subs;
    QStringList labels;
    qint64 now = 0;

    bool operator==(const SpansModel &) const = default;
};

class SpansView : public ModelView<SpansModel, SpansLayout>
{
public:
    explicit SpansView(SpansModel model, QWidget *parent = nullptr);

protected:
    SpansLayout makeLayout(const SpansModel &model, qreal width) const override;
    void paint(QPainter &p, const SpansLayout &layout, const PaintContext &context) override;
};

// The "Payments" block: two figure tiles and, while older history loads,
// a note.
struct LifetimeModel {
    LifetimeTile paid;
    LifetimeTile first;
    bool loadingOlder = false;

    // None when the block is left out.
    [[nodiscard]] static std::optional<LifetimeModel> make(const Store &store, const Story &story);

    bool operator==(const LifetimeModel &) const = default;
};

struct LifetimeLayout {
    QSizeF size;
    QRectF heading;
    QRectF tiles[2];
    QRectF note;
};

class LifetimeView : public ModelView<LifetimeModel, LifetimeLayout>
{
public:
    explicit LifetimeView(LifetimeModel model, QWidget *parent = nullptr);

protected:
    LifetimeLayout makeLayout(const LifetimeModel &model, qreal width) const override;
    void paint(QPainter &p, const LifetimeLayout &layout, const PaintContext &context) override;
};

} // namespace zephlow
