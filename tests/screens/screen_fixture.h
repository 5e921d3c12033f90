// A store over sample accounts for the screens' tests: stories made of facts
// the test writes, customers it names, the clock pinned.
#pragma once

#include "../store/store_fixture.h"

namespace zephlow::test {

class ScreenTest : public StoreTest {
protected:
    // A fact of customer at minutesAgo before the store's now.
    static Fact storyFact(const QString &event, FactKind kind, const std::optional<QString> &customer,
                          double minutesAgo, qint64 mrrDelta = 0)
    {
        Fact f = fact(event, kind, kStoreNow - qint64(minutesAgo * 60), customer, mrrDelta);
        f.phrase = kind == FactKind::payment ? QStringLiteral("paid $49.00")
                                             : QStringLiteral("subscribed to Pro ($49/mo)");
        return f;
    }

    static CustomerInfo customer(const QString &name, const std::optional<QString> &email = std::nullopt,
                                 std::optional<qint64> created = std::nullopt)
    {
        return CustomerInfo{name, email, created};
    }

    // The store's one story whose customer is that.
    static const Story &storyOf(const Store &store, const QString &customer)
    {
        for (const Story &story : store.data().stories)
            if (story.customerId == customer)
                return story;
        ADD_FAILURE() << "no story of " << customer.toStdString();
        static const Story none;
        return none;
    }
};

} // namespace zephlow::test
