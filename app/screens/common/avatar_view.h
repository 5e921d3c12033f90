// A customer's round picture: the loaded photo or generated avatar, else
// the initials on a gradient whose hue follows the name.
#pragma once

#include "store/settings.h"
#include "ui/palette.h"

#include <QImage>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace zephlow {

class AvatarSource;
struct PaintContext;

struct AvatarLook {
    // The first letters of the first two parts split at spaces, full stops
    // and at signs, upper-cased; "?" when there are none.
    [[nodiscard]] static QString initials(const QString &name);
    // The account hue a name gets: a 16-bit rolling hash of its scalars.
    [[nodiscard]] static qsizetype hueIndex(const QString &name);
    // imageOpacity: how far the picture has faded in over the initials.
    static void paint(QPainter &p, const QRectF &r, const QString &name, const QImage *image,
                      const PaintContext &ctx, qreal imageOpacity = 1);
};

class AvatarView : public QWidget
{
    Q_OBJECT

public:
    AvatarView(AvatarSource &source, const Settings &settings, qreal size, QWidget *parent = nullptr);

    // Loads again whenever the identity (seed, e-mail, style, gravatar) changes.
    void setCustomer(const QString &name, const std::optional<QString> &email, const std::optional<QString> &seed);
    [[nodiscard]] QString identity() const;
    [[nodiscard]] const std::optional<QImage> &image() const { return m_image; }
    // A loaded picture fades in over the initials, unless the view is
    // hidden or the desktop asks for less motion.
    [[nodiscard]] qreal imageOpacity() const { return m_opacity; }
    [[nodiscard]] bool fading() const { return m_fade.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // A load for the current identity ended (with or without a picture).
    void loaded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void reload();
    void showPicture(std::optional<QImage> image);

    AvatarSource &m_source;
    const Settings &m_settings;
    qreal m_size;
    QString m_name;
    std::optional<QString> m_email;
    std::optional<QString> m_seed;
    QString m_identity;
    std::optional<QImage> m_image;
    quint64 m_generation = 0;
    QVariantAnimation m_fade;
    qreal m_opacity = 1;
};

} // namespace zephlow
