/*
 * Two switches turn a kind of fact into a symbol name and a colour family, holding no state and
 * needing no order of calls. Kinds that share a symbol may still differ in colour, so a new kind
 * needs a case in both.
 */
#include "ui/fact_look.h"

namespace zephlow {

// Neither switch has a default, so a compiler that warns about unhandled enumerators can point out
// a kind added later.
QString FactLook::symbol(FactKind kind)
{
    switch (kind) {
    case FactKind::canceled:
        return QStringLiteral("xmark");
    case FactKind::paymentFailed:
    case FactKind::pastDue:
        return QStringLiteral("exclamationmark");
    case FactKind::cancelScheduled:
        return QStringLiteral("calendar.badge.clock");
    case FactKind::signup:
        return QStringLiteral("plus");
    case FactKind::trial:
        return QStringLiteral("hourglass");
    case FactKind::upgrade:
        return QStringLiteral("arrow.up");
    case FactKind::addOn:
        return QStringLiteral("square.stack.3d.up.fill");
    case FactKind::moreSeats:
        return QStringLiteral("chevron.up.2");
    case FactKind::trialConverted:
    case FactKind::recovered:
        return QStringLiteral("checkmark");
    case FactKind::planSwitch:
        return QStringLiteral("arrow.left.arrow.right");
    case FactKind::downgrade:
        return QStringLiteral("arrow.down");
    case FactKind::removedAddOn:
        return QStringLiteral("minus");
    case FactKind::fewerSeats:
        return QStringLiteral("chevron.down.2");
    case FactKind::cancelUndone:
    // Shared by two kinds that hue tells apart: green for cancelUndone, indigo for refund.
    case FactKind::refund:
        return QStringLiteral("arrow.uturn.backward");
    case FactKind::paused:
        return QStringLiteral("pause.fill");
    case FactKind::payment:
        return QStringLiteral("creditcard.fill");
    }
    // Reached only by a value without a case above: the name is then a null string.
    return {};
}

const Palette::Hue &FactLook::hue(FactKind kind)
{
    switch (kind) {
    case FactKind::canceled:
    case FactKind::paymentFailed:
        return Palette::redHue();
    case FactKind::cancelScheduled:
    case FactKind::downgrade:
    case FactKind::removedAddOn:
    case FactKind::fewerSeats:
    // Same symbol as paymentFailed, which is red, so only the colour separates the two.
    case FactKind::pastDue:
    case FactKind::paused:
        return Palette::orangeHue();
    case FactKind::trial:
        return Palette::blueHue();
    case FactKind::planSwitch:
        return Palette::purpleHue();
    case FactKind::refund:
        return Palette::indigoHue();
    case FactKind::signup:
    case FactKind::upgrade:
    case FactKind::addOn:
    case FactKind::moreSeats:
    case FactKind::trialConverted:
    case FactKind::recovered:
    case FactKind::cancelUndone:
    case FactKind::payment:
        // These kinds leave the switch for the green below, which a value without a case gets too.
        break;
    }
    return Palette::greenHue();
}

} // namespace zephlow
