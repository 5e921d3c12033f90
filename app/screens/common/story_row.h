// One customer story as one clickable row: the icon of its main fact, the
// customer with e-mail and account tag, how long ago it ended, its summary
// and its MRR change. The full form lists on the activity tab; the compact
// form (no e-mail or tag, one line of summary) serves shorter lists.
#pragma once

#include "core/story.h"
#include "ui/badges.h"
#include "ui/buttons.h"
#include "ui/paint_cache.h"
#include "ui/paint_context.h"

#include <QList>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;

namespace zephlow {

class Store;

struct StoryRowStyle {
    qreal icon = 28;
    qreal columnSpacing = 10;
    qreal lineSpacing = 2;
    qreal itemSpacing = 6;
    qreal dot = 6;
    qreal minGap = 4;
    qreal chipSpacing = 8;
    qreal paddingX = 8;
    qreal paddingY = 7;
    qreal nameSize = 12.5;
    qreal emailSize = 11;
    qreal timeSize = 10.5;
    qreal summarySize = 11.5;
};

struct StoryRowModel {
    FactKind kind = FactKind::payment;
    bool unread = false;
    QString name;
    std::optional<QString> email;
    std::optional<AccountTag> tag;
    QString time;
    QString summary;
    std::optional<MRRChip> chip;
    bool compact = false;

    // What the row shows of story at now; compact leaves out e-mail and tag.
    [[nodiscard]] static StoryRowModel make(const Store &store, const Story &story, bool compact, qint64 now,
                                            bool showEmails);

    bool operator==(const StoryRowModel &) const = default;
};

// Texts are prepared for painting: a row in view is painted every frame.
struct StoryRowLayout {
    QSizeF size;
    QRectF icon;
    QRectF dot; // empty when read
    QRectF name;
    QString shownName;
    QRectF email; // empty when left out
    QString shownEmail; // shortened in the middle when squeezed
    QPointF tag; // where the tag goes, when shown
    QSizeF tagSize;
    // The tag as drawn: its name cut at the end when squeezed.
    std::optional<AccountTag> shownTag;
    QRectF time;
    QRectF summary;
    QStringList summaryLines;
    QPointF chip;
    QSizeF chipSize;
    QStaticText nameText;
    QStaticText emailText;
    QStaticText timeText;
    QList<QStaticText> summaryTexts;
};

// Pure: the row at width, everything measured.
[[nodiscard]] StoryRowLayout layoutStoryRow(const StoryRowModel &model, qreal width, const StoryRowStyle &st = {});
// The height layoutStoryRow gives, found without breaking lines: a summary
// wider than its room takes the most lines the form allows.
[[nodiscard]] qreal storyRowHeight(const StoryRowModel &model, qreal width, const StoryRowStyle &st = {});
// Draws the row in rect, whose size is the layout's, with the row-button look.
void paintStoryRow(QPainter &p, const QRectF &rect, const StoryRowModel &model, const StoryRowLayout &layout,
                   ButtonState state, const PaintContext &context, const StoryRowStyle &st = {});
// What the unread dot says, for its tooltip and to assistive tools.
[[nodiscard]] QString unreadText();
// Whether a point (in the row's coordinates) is on the row's unread dot,
// with a little slack: the dot is small.
[[nodiscard]] bool onUnreadDot(const StoryRowLayout &layout, const QPointF &point);

// A story row as a button of its own, for the short lists of the overview
// and the movement screen: measured once per width and painted through a
// cache.
class StoryRowView : public KitButton
{
    Q_OBJECT

public:
    StoryRowView(QString storyId, StoryRowModel model, QWidget *parent = nullptr);

    [[nodiscard]] const QString &storyId() const { return m_storyId; }
    [[nodiscard]] const StoryRowModel &model() const { return m_model; }
    [[nodiscard]] const StoryRowLayout &rowLayout() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    FocusShape focusShape() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_storyId;
    StoryRowModel m_model;
    mutable std::optional<StoryRowLayout> m_layout;
    PaintCache m_cache;
};

} // namespace zephlow
