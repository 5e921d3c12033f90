/*
 * Gives the screens of the panel a default body, a new blank widget, so that an implementation
 * needs to override just those it really makes.
 */
#include "shell/panel_screens.h"

#include <QWidget>

namespace zephlow {

namespace {

QWidget *emptyArea()
{
    // It has no parent yet: whoever asked for the screen has to adopt or delete it.
    return new QWidget;
}

} // namespace

QWidget *PanelScreens::onboarding(Store &)
{
    return emptyArea();
}

QWidget *PanelScreens::dashboard(Store &, Go)
{
    return emptyArea();
}

QWidget *PanelScreens::activityList(Store &, Go)
{
    return emptyArea();
}

QWidget *PanelScreens::mrr(Store &)
{
    return emptyArea();
}

QWidget *PanelScreens::share(Store &)
{
    return emptyArea();
}

QWidget *PanelScreens::settings(Store &, Back, bool)
{
    return emptyArea();
}

QWidget *PanelScreens::movement(Store &, Back, Go)
{
    return emptyArea();
}

QWidget *PanelScreens::storyDetail(Store &, const Story &, Back)
{
    return emptyArea();
}

} // namespace zephlow
