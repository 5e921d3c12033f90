// Stripe keys in texts for people: shown by their first 8 and last 4
// characters, wherever they stand in the text.
#include "core/key_mask.h"

#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

TEST(KeyMask, EveryKeyInATextIsShownByItsHint)
{
    struct Case {
        QString text;
        QString shown;
    };
    const Case cases[] = {
        { "Invalid API Key provided: sk_live_51HabcdEFGH1234wxyz", QStringLiteral("Invalid API Key provided: sk_live_\u2026wxyz") },
        { "rk_test_abcdefgh1234 and pk_live_zzzzyyyy9876.", QStringLiteral("rk_test_\u20261234 and pk_live_\u20269876.") },
        { "key=sk_test_0123456789\nnext", QStringLiteral("key=sk_test_\u20266789\nnext") },
        // Already masked by Stripe, or by this rule: left as it is.
        { "Invalid API Key provided: rk_test_****abcd", "Invalid API Key provided: rk_test_****abcd" },
        { QStringLiteral("rk_live_\u2026a1b2"), QStringLiteral("rk_live_\u2026a1b2") },
        // Words that only resemble a key.
        { "disk_test_results and sk_other_123", "disk_test_results and sk_other_123" },
        { "", "" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(KeyMask::masked(c.text), c.shown) << c.text.toStdString();
    EXPECT_EQ(KeyMask::hint("rk_live_abcdefghijklmnop"), QStringLiteral("rk_live_\u2026mnop"));
}

} // namespace
} // namespace zephlow::test
