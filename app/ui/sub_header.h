// The header row of a sub-screen: a round back button on glass, a title
// with an optional subtitle, and optional controls at the right end.
// Escape runs the back action too.
#pragma once

#include "ui/buttons.h"
#include "ui/painted_widget.h"
#include "ui/surfaces.h"
#include "ui/text.h"

#include <QWidget>

#include <functional>
#include <optional>


namespace zephlow {

struct SubHeaderStyle {
    qreal padding = 10;
    qreal spacing = 4;
    qreal minimumGap = 8; // least room between the texts and the trailing controls
    qreal subtitleSize = 10.5;
    IconButtonStyle back{28};
    qreal backPadding = 2; // between the button and its glass circle
    qreal backTrailing = 4;
    GlassSurfaceStyle glass;
};

class SubHeader : public PaintedWidget
{
    Q_OBJECT

public:
    using Style = SubHeaderStyle;

    // trailing may be null; the header takes ownership of it.
    SubHeader(const QString &title, const std::optional<QString> &subtitle, std::function<void()> onBack,
              QWidget *trailing = nullptr, QWidget *parent = nullptr);

    [[nodiscard]] IconButton *backButton() const { return m_back; }
    [[nodiscard]] TextBlock *titleLabel() const { return m_title; }
    // Null without a subtitle. Like the title, it wraps with no line limit.
    [[nodiscard]] TextBlock *subtitleLabel() const { return m_subtitle; }
    // The glass circle behind the back button.
    [[nodiscard]] QRectF backCircle() const;

protected:
    void paint(QPainter &p, const PaintContext &context) override;

private:
    Style m_style;
    IconButton *m_back = nullptr;
    TextBlock *m_title = nullptr;
    TextBlock *m_subtitle = nullptr;
};

} // namespace zephlow
