// The parts of the customer screen: identity, the story's sentence card,
// the card frame and dividers, message rows, the spans chart and the
// lifetime payments. Each is a model computed from the store plus a painter.
#pragma once

#include "core/story.h"
#include "screens/activity/lifetime_payments.h"
#include "screens/activity/subscription_spans.h"
#include "screens/common/loading_ring.h"
#include "screens/common/stat_tile.h"
#include "sync/customer_detail.h"
#include "ui/badges.h"
#include "ui/painted_widget.h"

#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;

namespace zephlow {

class AvatarSource;
class AvatarView;
class SelectableLine;
class Settings;
class Store;

// Identity: the avatar, name with account tag, e-mail and customer-since.
struct IdentityModel {
    QString name;
    // What the avatar is loaded by: the record's e-mail (also when the line
    // below leaves it out) and the customer id.
    std::optional<QString> avatarEmail;
    std::optional<QString> seed;
    std::optional<AccountTag> tag;
    std::optional<QString> email;
    std::optional<QString> since;

    // detail: the loaded detail, whose record wins over the engine's.
    [[nodiscard]] static IdentityModel make(const Store &store, const Story &story,
                                            const std::optional<CustomerDetail> &detail);
    bool operator==(const IdentityModel &) const = default;
};

struct IdentityStyle {
    qreal avatar = 42;
    qreal spacing = 12;
    qreal lineSpacing = 2;
    qreal tagSpacing = 6;
    // The least a tag beside a long name keeps: a few letters of the account.
    qreal tagLeast = 64;
};

struct IdentityLayout {
    QSizeF size;
    QRectF avatar;
    QRectF name;
    // The name and the tag as they fit the line.
    QString shownName;
    std::optional<AccountTag> shownTag;
    QPointF tag;
    QSizeF tagSize;
    QRectF email;
    QRectF since;
};

// The avatar and the e-mail are child widgets: the picture loads on its own
// and the address can be selected and copied.
class IdentityView : public ModelView<IdentityModel, IdentityLayout>
{
public:
    IdentityView(AvatarSource &avatars, const Settings &settings, QWidget *parent = nullptr);

    void setIdentity(IdentityModel model);
    [[nodiscard]] AvatarView *avatar() const { return m_avatar; }
    [[nodiscard]] SelectableLine *email() const { return m_email; }

protected:
    IdentityLayout makeLayout(const IdentityModel &model, qreal width) const override;
    void paint(QPainter &p, const IdentityLayout &layout, const PaintContext &context) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    AvatarView *m_avatar = nullptr;
    SelectableLine *m_email = nullptr;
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
    // The sentence broken into lines as the timeline breaks its texts.
    QStringList lines;
    QRectF text;
    QPointF chip;
    QRectF caption;
};

// The sentence is a selectable label over the painted card, so it can be
// copied.
class SentenceCard : public ModelView<SentenceModel, SentenceLayout>
{
public:
    explicit SentenceCard(QWidget *parent = nullptr);

    void setSentence(SentenceModel model);
    [[nodiscard]] QLabel *text() const { return m_text; }

protected:
    SentenceLayout makeLayout(const SentenceModel &model, qreal width) const override;
    void paint(QPainter &p, const SentenceLayout &layout, const PaintContext &context) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QLabel *m_text;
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

// The ring turns while the row is shown, unless the desktop asks for less
// motion.
class MessageRow : public ModelView<MessageModel, MessageLayout>
{
public:
    explicit MessageRow(MessageModel model, QWidget *parent = nullptr);
    [[nodiscard]] bool turning() const { return m_ring->turning(); }
    // Where the ring's gap is, in degrees.
    [[nodiscard]] qreal angle() const { return m_ring->angle(); }

protected:
    MessageLayout makeLayout(const MessageModel &model, qreal width) const override;
    void paint(QPainter &p, const MessageLayout &layout, const PaintContext &context) override;

private:
    RingTurn *m_ring;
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
    StatTile::Layout tileLayouts[2];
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
