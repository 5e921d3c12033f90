/*
 * Sorts the raw argument list by text comparison alone, with no state between calls, so the
 * functions can be used in either order. mode() picks one mode by a fixed precedence, while
 * unknownOptions() walks the same list and collects what neither the program nor Qt takes. Both
 * read the argument after "--snapshot" as a folder name, so a change to that rule has to be made
 * in both.
 */
#include "devmodes/entry.h"

#include <array>

namespace zephlow {

namespace {

// Switches of our own; "--snapshot" takes the folder after it.
constexpr std::array kSwitches{"--check", "--check-discounts", "--snapshot", "--demo", "--live", "--open-panel",
    "--no-notifications", "--help", "-h"};

// Options every Qt program reads itself, with one or two dashes; those
// that take a value are followed by it.
constexpr std::array kQtValued{"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle", "session", "style", "stylesheet", "display", "geometry", "name", "title",
    "visual", "qmljsdebugger"};
// These take no value, so the argument after one is still examined; an entry moved to kQtValued
// would swallow its neighbour.
constexpr std::array kQtSwitches{"reverse", "widgetcount", "sync", "nograb", "dograb"};

template<std::size_t N>
bool among(const std::array<const char *, N> &names, const QString &name)
{
    for (const char *known : names) {
        if (name == QLatin1String(known))
            return true;
    }
    return false;
}

} // namespace

// One pass in which an option with a separate value also steps over that value: "zephlow -platform
// xcb --foo --foo" gives just "--foo".
QStringList Entry::unknownOptions(const QStringList &arguments)
{
    QStringList unknown;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--snapshot")) {
            ++i; // its folder may start with a dash
            continue;
        }
        // Our switches are compared whole, dashes included, so "--check=1" is not one of them; it
        // goes on to the Qt lists and ends up as unknown.
        if (!argument.startsWith(u'-') || among(kSwitches, argument))
            continue;
        QString bare = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        if (const qsizetype equals = bare.indexOf(u'='); equals >= 0)
            bare.truncate(equals);
        if (among(kQtValued, bare)) {
            // "-style=fusion" fills one element, "-style fusion" two. Without the extra step, a
            // value that starts with a dash would be taken for an option.
            if (!argument.contains(u'='))
                ++i;
            continue;
        }
        // Repeats are found by full text, so "--foo=1" and "--foo=2" are both listed.
        if (among(kQtSwitches, bare) || unknown.contains(argument))
            continue;
        unknown.append(argument);
    }
    return unknown;
}

Entry::Mode Entry::mode(const QStringList &arguments)
{
    // The argument after the first "--snapshot" is its folder, whatever it
    // reads: a folder named "--help" asks for no help.
    const qsizetype at = arguments.indexOf(QStringLiteral("--snapshot"));
    // -1 means no folder, and since i is never -1 the loop then exempts no argument. For "zephlow
    // --snapshot --help", at is 1 and folder 2, so "--help" is passed over and the mode is
    // snapshot.
    const qsizetype folder = at >= 0 && at + 1 < arguments.size() ? at + 1 : -1;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (i != folder && (argument == QLatin1String("--help") || argument == QLatin1String("-h")))
            return Mode::help;
    }
    if (folder >= 0)
        return Mode::snapshot;
    // There is no folder from here on, so a plain search cannot mistake one for a switch.
    if (arguments.contains(QStringLiteral("--check-discounts")))
        return Mode::checkDiscounts;
    if (arguments.contains(QStringLiteral("--check")))
        return Mode::check;
    return Mode::app;
}

QString Entry::usage()
{
    // Typed separately from kSwitches, so a new switch belongs in both: missing there, it would be
    // reported by unknownOptions().
    return QStringLiteral(
        "Usage: zephlow [OPTION...]\n"
        "Your Stripe sales and MRR at a glance, from the tray.\n"
        "\n"
        "With no option, Zephlow starts in the tray (or as a window where the\n"
        "desktop has no tray) and syncs the accounts you connected.\n"
        "\n"
        "Options:\n"
        "  --open-panel           open the panel shortly after starting\n"
        "  --no-notifications     demo build: post no sample notifications\n"
        "  --check                sync every account in full and print its figures\n"
        "                         as JSON, then exit (no display needed)\n"
        "  --check-discounts      print each account's discounts and MRR by status\n"
        "                         and product as JSON, then exit\n"
        "  --snapshot FOLDER      write a picture of every screen, light and dark,\n"
        "                         and the share cards into FOLDER, then exit\n"
        "    --demo               with --snapshot: show the demo account\n"
        "    --live               with --snapshot: photograph real windows (X11)\n"
        "  -h, --help             show this help and exit\n"
        "\n"
        "Environment:\n"
        "  ZEPHLOW_SNAPSHOT_VIDEO         with --snapshot: also write the card video\n"
        "  ZEPHLOW_STRIPE_API             another Stripe API origin (a proxy)\n"
        "  ZEPHLOW_STRIPE_DASHBOARD       another Stripe dashboard origin\n"
        "  ZEPHLOW_RATES_PRIMARY, ZEPHLOW_RATES_MIRROR   other currency-rate feeds\n"
        "  ZEPHLOW_GRAVATAR, ZEPHLOW_AVATARS             other avatar services\n");
}

} // namespace zephlow
