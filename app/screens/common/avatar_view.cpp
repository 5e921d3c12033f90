/*
 * Shows a customer's picture in a circle and falls back to initials on a gradient. setCustomer and
 * the watched settings lead to reload, which compares the identity string and starts a load only
 * when it differs. The answer arrives later in a coroutine, is matched against m_generation and
 * goes to showPicture, which may start a fade. The fade drives m_opacity, and AvatarLook::paint
 * uses that to blend the picture over the initials.
 */
#include "screens/common/avatar_view.h"

#include "panel/avatar_source.h"
#include "panel/reduced_motion.h"
#include "ui/fonts.h"
#include "ui/paint_context.h"
#include "ui/shapes.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <cmath>

namespace zephlow {

QString AvatarLook::initials(const QString &name)
{
    QStringList parts;
    QString part;
    // Empty parts are dropped, so repeated separators do no harm: "blue..whale@sea" splits into
    // blue, whale and sea and gives "BW".
    for (QChar c : name) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('.') || c == QLatin1Char('@')) {
            if (!part.isEmpty())
                parts << part;
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.isEmpty())
        parts << part;
    QString result;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, parts.size()); ++i) {
        // The first whole grapheme: a letter with its marks, or an emoji.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, parts[i]);
        const qsizetype end = finder.toNextBoundary();
        result += parts[i].left(end > 0 ? end : 1);
    }
    result = result.toUpper();
    return result.isEmpty() ? QStringLiteral("?") : result;
}

qsizetype AvatarLook::hueIndex(const QString &name)
{
    quint32 h = 0;
    // The mask keeps the hash within 16 bits at each step, so the multiplication cannot overflow:
    // "AB" gives 65 * 31 + 66 = 2081. Changing the formula would give existing names other
    // colours.
    for (char32_t c : name.toUcs4())
        h = (h * 31 + c) & 0xffff;
    return qsizetype(h % quint32(Palette::accountHues().size()));
}

void AvatarLook::paint(QPainter &p, const QRectF &r, const QString &name, const QImage *image,
                       const PaintContext &ctx, qreal imageOpacity)
{
    p.save();
    const QPainterPath circle = Shapes::circle(r);
    p.setClipPath(circle);
    const bool picture = image && !image->isNull() && imageOpacity > 0;
    // The initials are needed beneath the picture while it is still partly transparent; a fully
    // opaque one skips them.
    if (!picture || imageOpacity < 1) {
        const Palette::Hue &hue = Palette::accountHues().at(hueIndex(name));
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, ctx.color(hue.top));
        g.setColorAt(1, ctx.color(hue.bottom));
        p.fillPath(circle, g);
        p.setPen(Qt::white);
        p.setFont(Fonts::rounded(r.width() * 0.38, QFont::DemiBold));
        p.drawText(r, Qt::AlignCenter, initials(name));
    }
    if (picture) {
        // Fill the square, keeping the aspect ratio; the circle cuts the rest.
        const QSizeF scaled = QSizeF(image->size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
        // Centred, so the excess is cut equally on both sides: a 200 by 100 image in a square of
        // 40 is scaled to 80 by 40 and loses 20 left and right.
        const QRectF target(r.center().x() - scaled.width() / 2, r.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Multiplied with the painter's present opacity, so a caller that already dims the avatar
        // dims the picture too.
        p.setOpacity(p.opacity() * std::min<qreal>(imageOpacity, 1));
        p.drawImage(target, *image);
    }
    p.restore();
    Shapes::strokeInside(p, r, 0.5, ctx.color(Palette::primary(), 0.08),
                         [](const QRectF &rr) { return Shapes::circle(rr); });
}

AvatarView::AvatarView(AvatarSource &source, const Settings &settings, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_source(source)
    , m_settings(settings)
    , m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setDuration(200);
    m_fade.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toReal();
        update();
    });
    connect(&settings, &Settings::changed, this, [this](const QString &key) {
        if (key == SettingKeys::avatarStyle.key || key == SettingKeys::gravatar.key)
            reload();
    });
}

void AvatarView::setCustomer(const QString &name, const std::optional<QString> &email,
                             const std::optional<QString> &seed)
{
    // A change of e-mail alone does not count, so the old picture stays until the new load has
    // ended.
    const bool otherCustomer = seed != m_seed || name != m_name;
    m_name = name;
    m_email = email;
    m_seed = seed;
    // Never show one customer's picture over another's name.
    if (otherCustomer && m_image) {
        m_fade.stop();
        m_opacity = 1;
        m_image.reset();
    }
    update();
    reload();
}

QString AvatarView::identity() const
{
    // The separators make the result non-empty even without seed and e-mail, so it differs from
    // the initial m_identity and the first reload goes through.
    return m_seed.value_or(QString()) + QLatin1Char('|') + m_email.value_or(QString()) + QLatin1Char('|')
        + Settings::rawValue(m_settings.avatarStyle()) + QLatin1Char('|')
        + (m_settings.gravatar() ? QStringLiteral("true") : QStringLiteral("false"));
}

void AvatarView::reload()
{
    const QString id = identity();
    if (id == m_identity)
        return;
    m_identity = id;
    // Raised before the seed test, so that losing the seed also invalidates a load still under
    // way.
    const quint64 generation = ++m_generation;
    if (!m_seed) {
        m_fade.stop();
        m_opacity = 1;
        m_image.reset();
        update();
        Q_EMIT loaded();
        return;
    }
    // The lambda captures nothing on purpose: a coroutine's parameters are copied or moved into
    // its frame, whereas captures would die with the lambda when reload returns. The QPointer
    // turns null if the view is destroyed during the wait.
    auto run = [](QPointer<AvatarView> self, QCoro::Task<std::optional<QImage>> task,
                  quint64 generation) -> QCoro::Task<void> {
        std::optional<QImage> result = co_await std::move(task);
        // A late answer for an identity no longer shown is dropped.
        if (!self || self->m_generation != generation)
            co_return;
        self->showPicture(std::move(result));
        Q_EMIT self->loaded();
    };
    run(this, m_source.image(m_email, *m_seed, m_settings.avatarStyle(), m_settings.gravatar()), generation);
}

void AvatarView::showPicture(std::optional<QImage> image)
{
    // Stopped first, or a running fade would go on changing m_opacity for the new picture. An
    // empty result clears the old picture and brings back the initials.
    m_fade.stop();
    m_image = std::move(image);
    m_opacity = 1;
    if (m_image && isVisible() && !ReducedMotion::asked()) {
        m_opacity = 0;
        m_fade.start();
    }
    update();
}

void AvatarView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (fading()) {
        // Jumps to the end state, so the view shows the full picture when it appears again.
        m_fade.stop();
        m_opacity = 1;
    }
}

QSize AvatarView::sizeHint() const
{
    // Rounded up so that a fractional size is not clipped: 22.5 asks for 23 pixels.
    const int s = int(std::ceil(m_size));
    return {s, s};
}

void AvatarView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    AvatarLook::paint(p, QRectF(0, 0, m_size, m_size), m_name, m_image ? &*m_image : nullptr, PaintContext::of(this),
                      m_opacity);
}

} // namespace zephlow
