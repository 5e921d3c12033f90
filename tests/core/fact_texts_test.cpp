/*
 * Covers the pool that fact texts are made from, and the link a fact carries. Equal texts taken
 * from a pool are told apart from mere copies by comparing data() pointers, first within one pool
 * and then across pools on several threads that share one store. The link tests hold FactLink to
 * the behaviour of the optional QUrl it replaces.
 */
#include "core/fact.h"
#include "core/fact_texts.h"
#include "support/qt_print.h"

#include <QThread>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zephlow;

TEST(FactTexts, ATextHeldAlikeIsKeptOnce)
{
    FactTexts texts;
    // One text is given as UTF-16 and the same one as UTF-8, and both must end up in the same
    // storage.
    const CompactText a = texts.text(u"cus_1");
    const CompactText b = texts.utf8("cus_1");
    EXPECT_EQ(a, "cus_1");
    EXPECT_EQ(a.data(), b.data());
    EXPECT_NE(texts.text(u"cus_2").data(), a.data());
    EXPECT_TRUE(texts.text(u"").isEmpty());
    // Read as QString::fromUtf8 reads it, byte order mark and bad bytes.
    for (const std::string text : { "\xEF\xBB\xBF"
                                    "caf\xC3\xA9",
             "a\xFF"
             "b\xC3",
             "x\xEF\xBB\xBFy" })
        EXPECT_EQ(texts.utf8(text), QString::fromUtf8(text.data(), qsizetype(text.size()))) << text;
}

TEST(FactTexts, SingleTextsReadAsMade)
{
    FactTexts texts;
    for (const char16_t *text : { u"evt_1#0", u"#12", u"\u00e9vt#1", u"evt_\U0001F600#2" }) {
        const QString whole = QString::fromUtf16(text);
        EXPECT_EQ(texts.single(whole.toStdString()), whole) << whole.toStdString();
    }
    // A default string_view has a null pointer as well as no length.
    EXPECT_TRUE(texts.single(std::string_view()).isEmpty());
}

TEST(FactTexts, PoolsOfSeveralThreadsShareOneCopy)
{
    constexpr int kThreads = 4;
    // Declared ahead of the threads and left only after they are joined, so it outlives each pool
    // that refers to it.
    FactTexts::Shared shared;
    // Sized before a thread starts and never resized, so each thread can fill its own inner vector
    // without a lock.
    std::vector<std::vector<CompactText>> made(kThreads);
    QList<QThread *> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.append(QThread::create([&shared, &made, t] {
            FactTexts texts(shared);
            // Each thread asks for the same 500 shared texts, while its single ones differ: thread
            // 1 makes "evt_1000#0" to "evt_1499#0".
            for (int i = 0; i < 500; ++i) {
                made[size_t(t)].push_back(texts.utf8("cus_" + std::to_string(i)));
                // Texts of one fact, made and let go beside the shared ones.
                (void)texts.single("evt_" + std::to_string(t * 1000 + i) + "#0");
            }
        }));
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        // A QThread must have finished before it is deleted, and the wait also makes its writes to
        // made visible here.
        thread->wait();
        delete thread;
    }
    for (int t = 1; t < kThreads; ++t) {
        for (size_t i = 0; i < made[0].size(); ++i)
            ASSERT_EQ(made[size_t(t)][i].data(), made[0][i].data()) << t << " " << i;
    }
    // Equal pointers alone would not show that the text is right.
    EXPECT_EQ(made[3][499], "cus_499");
}

TEST(FactLink, ReadsAsTheOptionalUrlItStandsFor)
{
    const QString root = "https://dashboard.stripe.com/";
    // No link and a link to an empty address are different things: the second has a value. In the
    // id "in_1/../x?y#z" the slashes, "?" and "#" are percent-encoded, so it stays one path
    // segment and cannot climb out of "invoices/".
    const struct {
        const char *name;
        FactLink link;
        std::optional<QUrl> url;
    } cases[] = {
        { "none", FactLink(), std::nullopt },
        { "none given", FactLink(std::optional<QUrl>()), std::nullopt },
        { "a whole address", FactLink(QUrl(root + "subscriptions/sub_1")),
            QUrl(root + "subscriptions/sub_1") },
        { "an empty address", FactLink(QUrl()), QUrl() },
        { "start and id", FactLink(CompactText(root + "payments/"), CompactText(u"pi_1")),
            QUrl(root + "payments/pi_1") },
        { "an id that is one path segment",
            FactLink(CompactText(root + "invoices/"), CompactText(u"in_1/../x?y#z")),
            QUrl(root + "invoices/in_1%2F..%2Fx%3Fy%23z") },
        { "start alone", FactLink(CompactText(root + "test/"), std::nullopt), QUrl(root + "test/") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.link.has_value(), c.url.has_value());
        EXPECT_EQ(c.link.toOptional(), c.url);
        EXPECT_TRUE(c.link == c.url);
        // Without a value there is nothing to dereference.
        if (c.url) {
            EXPECT_EQ(*c.link, *c.url);
            EXPECT_EQ(c.link->toString(), c.url->toString());
            EXPECT_TRUE(c.link == FactLink(*c.url));
        }
    }
    EXPECT_FALSE(FactLink() == QUrl());
}
