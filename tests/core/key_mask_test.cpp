// Stripe keys in texts for people: shown by their first 8 and last 4
// characters, wherever they stand in the text.
#include "core/key_mask.h"

#include "support/qt_print.h"

#include <QStringList>
#include <QUrl>
#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

// What Qt printed while a test listened.
QStringList g_printed;

void keepPrinted(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_printed << text;
}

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
        // Already masked by Stripe: shown in the same form as the others,
        // which tells no more of it. Masked by this rule: left as it is.
        { "Invalid API Key provided: rk_test_****abcd", QStringLiteral("Invalid API Key provided: rk_test_\u2026abcd") },
        { QStringLiteral("rk_live_\u2026a1b2"), QStringLiteral("rk_live_\u2026a1b2") },
        // Glued to a word, upper-cased, URL-encoded, or holding characters
        // other than letters and digits: still masked whole.
        { "Bearersk_live_abcdefgh1234 refused", QStringLiteral("Bearersk_live_\u20261234 refused") },
        { "INVALID KEY: RK_LIVE_ABCDEFGH1234.", QStringLiteral("INVALID KEY: RK_LIVE_\u20261234.") },
        { "GET /v1/x?key=rk_live_abcd%2Defgh%2E1234&y=1", QStringLiteral("GET /v1/x?key=rk_live_\u20261234&y=1") },
        { "key=rk%5Flive%5Fabcdefgh1234", QStringLiteral("key=rk%5Fliv\u20261234") },
        { "'rk_test_abc-def.gh12' is not valid", QStringLiteral("'rk_test_\u2026gh12' is not valid") },
        { "(sk_test_ab/c+d=ef99), next", QStringLiteral("(sk_test_\u2026ef99), next") },
        // Words that only resemble a key.
        { "sk_other_123 and rk_live_ alone", "sk_other_123 and rk_live_ alone" },
        { "", "" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(KeyMask::masked(c.text), c.shown) << c.text.toStdString();
    EXPECT_EQ(KeyMask::hint("rk_live_abcdefghijklmnop"), QStringLiteral("rk_live_\u2026mnop"));
}

// The key a request was made with, in whatever form a server or proxy
// echoes it, shows only as its hint; so does any other key.
TEST(KeyMask, TheOwnKeyInAnyForm)
{
    const QString key = QStringLiteral("rk_live_Ab-c.d+e/f~9XyZ");
    const QString hint = QStringLiteral("rk_live_\u20269XyZ");
    struct Case {
        const char *name;
        QString text;
        QString shown;
    };
    const Case cases[] = {
        { "as sent", "Invalid API Key provided: " + key, "Invalid API Key provided: " + hint },
        { "glued", "Bearer" + key + "!", "Bearer" + hint + "!" },
        { "upper-case", "KEY " + key.toUpper() + " REVOKED", "KEY " + hint + " REVOKED" },
        { "lower-case", "key " + key.toLower(), "key " + hint },
        { "percent-encoded", "?key=" + QString::fromLatin1(QUrl::toPercentEncoding(key)) + "&z",
            "?key=" + hint + "&z" },
        { "every character encoded", "?key=" + QString::fromLatin1(QUrl::toPercentEncoding(key, {}, key.toLatin1())),
            "?key=" + hint },
        { "in quotes", "\"" + key + "\"", "\"" + hint + "\"" },
        { "another key too", key + " and sk_test_zzzzyyyy9876", hint + " and sk_test_\u20269876" },
        { "nothing of it", "Something went wrong.", "Something went wrong." },
    };
    for (const Case &c : cases)
        EXPECT_EQ(KeyMask::masked(c.text, key), c.shown) << c.name;
    // A "%" of the key, as itself or encoded.
    const QString percent = QStringLiteral("rk_live_ab%41cd9XyZ");
    EXPECT_EQ(KeyMask::masked("a " + percent + " b rk_live_ab%2541cd9xyz c", percent),
        QStringLiteral("a rk_live_\u20269XyZ b rk_live_\u20269XyZ c"));
    // A blank key masks what looks like a key, and nothing else.
    EXPECT_EQ(KeyMask::masked("rk_live_abcdefgh1234 x", "  "), QStringLiteral("rk_live_\u20261234 x"));
}

// However long the key (a keyring item may hold anything), it is masked
// without a word on standard error: a pattern made from it, too large to
// compile, would be printed whole, and the key read back from it.
TEST(KeyMask, AKeyOfAnyLengthIsMaskedAndNeverPrinted)
{
    for (const qsizetype length : {255, 6000, 100000}) {
        SCOPED_TRACE(length);
        QString key = QStringLiteral("rk_test_");
        for (qsizetype i = 0; key.size() < length - 4; ++i)
            key += QChar(char16_t(u'a' + i % 26));
        key += QStringLiteral("WXYZ");
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(key, {}, key.toLatin1()));
        g_printed.clear();
        const QtMessageHandler previous = qInstallMessageHandler(keepPrinted);
        const QString shown = KeyMask::masked("Invalid key: " + key + " and " + encoded.toLower() + ".", key);
        qInstallMessageHandler(previous);

        EXPECT_EQ(g_printed, QStringList());
        EXPECT_EQ(shown, QStringLiteral("Invalid key: rk_test_\u2026WXYZ and rk_test_\u2026WXYZ."));
    }
}

} // namespace
} // namespace zephlow::test
