/*
 * Holds one row per route kind and finds it by using the kind as an array index. standard() lays
 * down names and chrome, provide() and providePicture() add factories later, and make() runs the
 * one for the context's route.
 */
#include "panel/screen_table.h"

#include <QWidget>

namespace zephlow {

ScreenTable ScreenTable::standard()
{
    using K = Route::Kind;
    const ScreenChrome tab{true, true, false};
    const ScreenChrome pushed{false, true, false};
    ScreenTable table;
    table.m_rows = {{
        {K::overview, {}, tab, {}},
        {K::activity, {}, tab, {}},
        {K::mrr, {}, tab, {}},
        {K::share, {}, tab, {}},
        {K::story, QStringLiteral("customer_story"), pushed, {}},
        {K::movement, QStringLiteral("net_new_mrr"), pushed, {}},
        {K::settings, QStringLiteral("settings"), {false, false, false}, {}},
        {K::onboarding, {}, {false, false, true}, {}},
    }};
    // row() never compares kinds, so a row out of place would give a screen another's name and
    // chrome. Debug builds stop here instead.
    for (size_t i = 0; i < table.m_rows.size(); ++i)
        Q_ASSERT(table.m_rows[i].kind == Route::Kind(i));
    return table;
}

ScreenTable &ScreenTable::shared()
{
    static ScreenTable table = standard();
    return table;
}

void ScreenTable::provide(Route::Kind kind, std::function<QWidget *(const ScreenContext &)> make)
{
    m_rows[size_t(kind)].make = std::move(make);
}

void ScreenTable::providePicture(Route::Kind kind, std::function<QWidget *(const PictureContext &)> picture)
{
    m_rows[size_t(kind)].picture = std::move(picture);
}

QWidget *ScreenTable::make(const ScreenContext &context) const
{
    const ScreenRow &r = row(context.route.kind);
    // The blank widget has no parent, so the caller must take ownership.
    return r.make ? r.make(context) : new QWidget;
}

} // namespace zephlow
