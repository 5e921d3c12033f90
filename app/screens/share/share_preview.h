// The share tab's card preview: the card drawn by the same canvas the
// exports use, fitted into a 368 × 270 box with rounded corners and a
// hairline. The widget is as high as the card's frame, so what stands below
// follows its shape; the frame is centred in the widget's width. The bitmap
// is made when the card changes, never when painting; a change of size
// springs the frame, and the widget's height with it, to the new shape.
#pragma once

#include "share/share_data.h"
#include "share/share_design.h"
#include "ui/painted_widget.h"
#include "ui/spring.h"

#include <QImage>

#include <optional>

namespace zephlow {

class SpringMotion;

struct SharePreviewStyle {
    qreal boxWidth = 368;
    qreal boxHeight = 270;
    qreal radius = 10;
    qreal borderOpacity = 0.08; // the primary colour
    qreal placeholderOpacity = 0.05; // the primary colour, without a bitmap
    Spring resize{0.25, 0.85};
};

struct SharePreviewCard {
    ShareDesign design = ShareDesign::breakdown;
    ShareSize size = ShareSize::fiveFour;
    ShareData data;

    bool operator==(const SharePreviewCard &) const = default;
};

class SharePreview : public PaintedWidget {
public:
    using Style = SharePreviewStyle;

    explicit SharePreview(QWidget *parent = nullptr);

    // Renders the card when it differs from the one shown.
    void setCard(const SharePreviewCard &card);
    [[nodiscard]] const std::optional<SharePreviewCard> &card() const { return m_card; }
    [[nodiscard]] const QImage &bitmap() const { return m_bitmap; }

    // The card's frame in the box: W·s × H·s with s = min(270 / H, 368 / W).
    [[nodiscard]] static QSizeF frameSize(ShareSize size, const Style &style = {});
    // The frame drawn now, centred in the widget's width at its top; between
    // two sizes while the spring runs.
    [[nodiscard]] QRectF frame() const;
    [[nodiscard]] bool animating() const;

    QSize sizeHint() const override;

protected:
    void paint(QPainter &p, const PaintContext &context) override;
    void showEvent(QShowEvent *event) override;

private:
    void render();
    [[nodiscard]] QSizeF frameSizeNow() const;

    Style m_style;
    std::optional<SharePreviewCard> m_card;
    QImage m_bitmap;
    qreal m_bitmapRatio = 0;
    QSizeF m_from;
    QSizeF m_to;
    SpringMotion *m_motion = nullptr;
};

} // namespace zephlow
