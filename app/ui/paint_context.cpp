/*
 * Finds the scheme a widget paints in by walking from it up through its parents to the first one
 * with a forced scheme, falling back to the application's. force() stores or removes that scheme
 * as a dynamic property, then applies the resulting schemes to the widget and its descendants.
 */
#include "ui/paint_context.h"

#include "ui/appearance.h"

#include <QVariant>
#include <QWidget>

namespace zephlow {

namespace {

constexpr char kForcedScheme[] = "zephlowScheme";

} // namespace

PaintContext PaintContext::of(const QWidget *widget)
{
    PaintContext context;
    context.scheme = Appearance::instance().scheme();
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (const auto scheme = forced(w)) {
            context.scheme = *scheme;
            break;
        }
    }
    if (widget)
        context.devicePixelRatio = widget->devicePixelRatioF();
    return context;
}

std::optional<Scheme> PaintContext::forced(const QWidget *widget)
{
    const QVariant value = widget->property(kForcedScheme);
    return value.isValid() ? std::optional(Scheme(value.toInt())) : std::nullopt;
}

void PaintContext::force(QWidget *widget, std::optional<Scheme> scheme)
{
    // Setting an invalid QVariant removes the property, so forced() then finds none.
    widget->setProperty(kForcedScheme, scheme ? QVariant(int(*scheme)) : QVariant());
    // Texts drawn by Qt's own widgets take their colours from palettes.
    const Scheme now = of(widget).scheme;
    applyScheme(widget, now);
    // Each child is resolved by itself, so one with its own forced scheme keeps it.
    for (QWidget *child : widget->findChildren<QWidget *>())
        applyScheme(child, of(child).scheme);
    widget->update();
}

} // namespace zephlow
