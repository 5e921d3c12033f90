// Rebuilding a screen's model after the store fields it reads change.
#include "store/store_observer.h"

#include "store_fixture.h"

namespace zephlow::test {
namespace {

class ObserverTest : public StoreTest {
protected:
    // The fixture base is built first, so parts() can already be called here.
    ObserverTest() { store = std::make_unique<Store>(parts()); }
    std::unique_ptr<Store> store;
};

TEST_F(ObserverTest, OneRebuildPerTurnForTheWatchedFieldsOnly)
{
    struct Case {
        const char *name;
        QList<Store::Field> changes;
        int rebuilds;
    };
    // Period and data are watched: three changes to them in one turn make one rebuild, and an
    // unwatched field neither adds a rebuild nor hides a watched change beside it.
    const QList<Case> cases = {
        {"nothing", {}, 0},
        {"one watched field", {Store::Field::period}, 1},
        {"several watched fields in one turn", {Store::Field::period, Store::Field::data, Store::Field::period}, 1},
        {"only other fields", {Store::Field::errors, Store::Field::menuTitle}, 0},
        {"other and watched", {Store::Field::errors, Store::Field::data}, 1},
    };
    for (const Case &c : cases) {
        // Each case has its own owner, whose end stops the observer, so later cases do not reach a
        // counter that is gone.
        QObject owner;
        int rebuilds = 0;
        observe(*store, &owner, {Store::Field::period, Store::Field::data}, [&] { ++rebuilds; });
        for (const Store::Field field : c.changes)
            Q_EMIT store->changed(field);
        EXPECT_EQ(rebuilds, 0) << c.name << ": not before the event loop turns";
        spin();
        EXPECT_EQ(rebuilds, c.rebuilds) << c.name;
    }
}

TEST_F(ObserverTest, ChangesInALaterTurnRebuildAgain)
{
    QObject owner;
    int rebuilds = 0;
    observe(*store, &owner, {Store::Field::period}, [&] { ++rebuilds; });
    store->setPeriod(Period::thisMonth);
    // Puts the two changes in separate turns; without it they would share one rebuild.
    spin();
    store->setPeriod(Period::thisYear);
    spin();
    EXPECT_EQ(rebuilds, 2);
}

TEST_F(ObserverTest, NoRebuildOnceTheOwnerIsGone)
{
    int rebuilds = 0;
    auto owner = std::make_unique<QObject>();
    observe(*store, owner.get(), {Store::Field::period}, [&] { ++rebuilds; });
    Q_EMIT store->changed(Store::Field::period);
    // The change just emitted has a rebuild waiting for the event loop, which must be dropped with
    // the owner. The later emit checks that new changes start none either.
    owner.reset();
    spin();
    Q_EMIT store->changed(Store::Field::period);
    spin();
    EXPECT_EQ(rebuilds, 0);
}

} // namespace
} // namespace zephlow::test
