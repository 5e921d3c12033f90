/*
 * Gives menus a palette built for the light or dark scheme and keeps it current. follow() applies
 * the palette, marks the menu with a dynamic property and connects it to be coloured again before
 * each opening and when the appearance changes. followEveryMenu() installs an application-wide
 * event filter that calls follow() for menus without that mark, with their parent widget as owner.
 */
#include "ui/menu_look.h"

#include "ui/appearance.h"
#include "ui/paint_context.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>

namespace zephlow {

namespace {

const char *const kFollowed = "zephlowMenuLook";

// The surface under a menu: opaque, a step off the panel so it floats.
const ThemeColor &surface()
{
    static const ThemeColor c = ThemeColor::fromHex(0xFFFFFF, 0x3A3A3C);
    return c;
}

void apply(QMenu &menu, const QWidget *owner)
{
    const Scheme scheme = PaintContext::of(owner ? owner : &menu).scheme;
    const QPalette pal = MenuLook::palette(scheme);
    if (menu.palette() != pal)
        menu.setPalette(pal);
}

// Meets every menu before it first shows. A menu that follow() already
// took keeps the owner it was given.
class EveryMenu : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Polish comes before the first show; Show also catches a menu that was polished before
        // the filter was installed.
        if (event->type() == QEvent::Polish || event->type() == QEvent::Show) {
            if (auto *menu = qobject_cast<QMenu *>(watched); menu && !menu->property(kFollowed).toBool())
                MenuLook::follow(*menu, menu->parentWidget());
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QPalette MenuLook::palette(Scheme scheme)
{
    const QColor window = surface().at(scheme);
    const QColor text = Palette::primary().at(scheme);
    const QColor faint = Palette::faint().at(scheme);
    QPalette pal;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase,
                                               QPalette::Button, QPalette::ToolTipBase})
            pal.setColor(group, role, window);
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                               QPalette::ToolTipText, QPalette::BrightText})
            pal.setColor(group, role, disabled ? faint : text);
        pal.setColor(group, QPalette::PlaceholderText, faint);
        pal.setColor(group, QPalette::Highlight, Palette::accent().at(scheme));
        pal.setColor(group, QPalette::HighlightedText, QColor(255, 255, 255));
        // The frame and the separators.
        pal.setColor(group, QPalette::Light, window.lighter(scheme == Scheme::dark ? 130 : 100));
        // A factor of 100 leaves the colour as it is, so on the light scheme this equals the white
        // surface.
        pal.setColor(group, QPalette::Midlight, window.lighter(scheme == Scheme::dark ? 115 : 100));
        // White cannot get lighter, so the light scheme darkens instead: 255 / 1.15 is about 222.
        pal.setColor(group, QPalette::Mid, scheme == Scheme::dark ? window.lighter(140) : window.darker(115));
        pal.setColor(group, QPalette::Dark, scheme == Scheme::dark ? window.lighter(160) : window.darker(130));
        pal.setColor(group, QPalette::Shadow, QColor(0, 0, 0, scheme == Scheme::dark ? 160 : 60));
    }
    return pal;
}

void MenuLook::follow(QMenu &menu, const QWidget *owner)
{
    // Runs on a repeated call too, with that call's owner, while the connections below keep the
    // first owner.
    apply(menu, owner);
    // Once a menu: exec() may run the same menu again.
    if (menu.property(kFollowed).toBool())
        return;
    menu.setProperty(kFollowed, true);
    QPointer<const QWidget> guarded(owner);
    // A null guarded pointer can mean that no owner was given or that the owner is gone. This flag
    // tells them apart: in the second case the menu keeps its last colours.
    const bool owned = owner != nullptr;
    const auto again = [&menu, guarded, owned] {
        if (!owned || guarded)
            apply(menu, guarded);
    };
    // A scheme forced on the window in between, or the desktop's changing.
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, again);
    // With the menu as context object the connection ends when the menu is destroyed, so the
    // captured reference is not used after that.
    QObject::connect(&Appearance::instance(), &Appearance::changed, &menu, again);
}

void MenuLook::followEveryMenu()
{
    // The filter is a child of the application, so this pointer clears itself when the application
    // is destroyed. A call made before an application exists installs nothing, and a later one
    // still can.
    static QPointer<EveryMenu> installed;
    QCoreApplication *app = QCoreApplication::instance();
    if (installed || !app)
        return;
    installed = new EveryMenu(app);
    app->installEventFilter(installed);
}

} // namespace zephlow
