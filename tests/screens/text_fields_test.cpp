// Every text field of every screen the screen table makes wears the panel's
// scheme: its text in the primary colour, its placeholder faint, and no
// base of the desktop's own (white in dark) over the field's background.
#include "panel/screen_table.h"
#include "screens/screens.h"
#include "screens/settings/connect_form.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/settings_sections.h"
#include "screens_support.h"
#include "ui/banners.h"

#include "../ui/render_support.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <memory>

namespace zephlow::test {
namespace {

class TextFieldsTest : public ScreenStoreTest {
protected:
    // Supplies what the cases below rely on: a second account, acct_b, to rename, and a signup
    // with its customer so that there is activity to show. The fact and the customer entry are
    // tied by the id cus_1.
    std::unique_ptr<Store> twoAccounts()
    {
        AccountEngine::Preview a = preview(QStringLiteral("acct_a"), QStringLiteral("Acme"));
        Fact f = fact(QStringLiteral("evt_1"), FactKind::signup, kStoreNow - 300, QStringLiteral("cus_1"), 4900);
        f.phrase = QStringLiteral("subscribed to Pro ($49/mo)");
        a.facts = {f};
        a.customers = {{QStringLiteral("cus_1"),
                        CustomerInfo{QStringLiteral("Jenny Rosen"), QStringLiteral("jenny@example.com"),
                                     std::nullopt}}};
        return sampleStore({a, preview(QStringLiteral("acct_b"), QStringLiteral("Beta"))});
    }
};

// The widgets a user types or selects text in.
QList<QWidget *> textFields(QWidget *screen)
{
    QList<QWidget *> fields;
    // The search covers all descendants, hidden ones included. QPlainTextEdit is tested separately
    // because it does not derive from QTextEdit.
    for (QWidget *w : screen->findChildren<QWidget *>())
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w))
            fields << w;
    return fields;
}

// Climbs from the parent to the top, so the background may sit at any depth above the field. The
// field itself is not considered.
bool onFieldBackground(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (dynamic_cast<const FieldBackground *>(p))
            return true;
    return false;
}

// Call it only with widgets from textFields(): the last cast is used unchecked, on the strength of
// the two before it having failed.
bool readOnly(const QWidget *w)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(w))
        return text->isReadOnly();
    return qobject_cast<const QPlainTextEdit *>(w)->isReadOnly();
}

// Builds every listed screen anew in each scheme, opens any extra fields, then checks each field
// twice: by its palette, and by the pixels it draws.
TEST_F(TextFieldsTest, EveryFieldOfEveryScreenFollowsTheScheme)
{
    auto store = twoAccounts();
    Store empty(stripeParts());
    ScreenTable table = ScreenTable::standard();
    provideScreens(table);
    // Stops the test before at(0) is called on an empty list.
    ASSERT_FALSE(store->data().stories.isEmpty());
    const QString storyId = store->data().stories.at(0).id;

    struct Case {
        const char *name;
        Route route;
        bool noAccounts = false;
        // Opens what shows more fields; none for screens shown as they are.
        std::function<void(QWidget *)> open;
        // The fields the screen must have once open, at least.
        int fields = 0;
    };
    // Works only on the widget made for the settings route; on another screen the cast would give
    // null.
    const auto settings = [](QWidget *w) { return dynamic_cast<SettingsScreen *>(w)->accounts(); };
    const Case cases[] = {
        {"overview", Route::overview()},
        {"activity", Route::activity()},
        {"MRR", Route::mrr()},
        {"share", Route::share(), false, {}, 1},
        {"story", Route::story(storyId)},
        {"movement", Route::movement()},
        {"settings", Route::settings()},
        {"settings, renaming", Route::settings(), false,
         [&](QWidget *w) { settings(w)->startRename(QStringLiteral("acct_b")); }, 1},
        {"settings, adding an account", Route::settings(), false, [&](QWidget *w) { settings(w)->setAdding(true); },
         2},
        {"first run", Route::onboarding(), true, {}, 2},
    };
    for (const Scheme s : {Scheme::light, Scheme::dark}) {
        // Must be in place before the screen is made and stay until the checks are done, hence one
        // per pass of the outer loop.
        const SchemeOverride scheme(s);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + schemeName(s).toStdString());
            Store &shown = c.noAccounts ? empty : *store;
            // The callbacks do nothing, so a screen that calls them stays as it is. Declared
            // before the screen, the context is destroyed after it.
            const ScreenContext context{shown, [](const Route &) {}, [] {}, c.route};
            std::unique_ptr<QWidget> screen(table.make(context));
            ASSERT_TRUE(screen);
            screen->resize(400, 640);
            screen->show();
            // The extra fields are opened only once the window is up; a widget does not count as
            // visible until its window is shown.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
            if (c.open)
                c.open(screen.get());
            spin();

            const QList<QWidget *> fields = textFields(screen.get());
            int editable = 0;
            for (QWidget *w : fields) {
                const std::string which
                    = w->metaObject()->className() + std::string(" ") + w->objectName().toStdString();
                const QPalette pal = w->palette();
                EXPECT_EQ(pal.color(QPalette::Text), Palette::primary().at(s)) << which;
                EXPECT_EQ(pal.color(QPalette::PlaceholderText), Palette::faint().at(s)) << which;
                // A transparent base lets the field background behind show through; an opaque one
                // would cover it.
                EXPECT_EQ(pal.color(QPalette::Base).alpha(), 0) << which << ": no base of its own";
                // Read-only text must have the right colours, but it needs no field background and
                // does not count towards the expected number.
                if (readOnly(w))
                    continue;
                ++editable;
                EXPECT_TRUE(onFieldBackground(w)) << which << ": on the kit's field background";
                // A field hidden itself or by an ancestor has still been counted and had its
                // palette checked; only the look at its pixels is skipped.
                if (!w->isVisible())
                    continue;
                // As drawn: the field's inside, right of any text, is of the
                // scheme's lightness.
                const QImage image = renderWidget(QStringLiteral("text-field"), *w->parentWidget(), s);
                // The parent is what gets rendered, and x() and y() are relative to the parent, so
                // they fit the image directly. The point lies 3 in from the right edge at
                // mid-height: a field 200 wide at x 10 is probed at x 207.
                const QPointF inside(w->x() + w->width() - 3, w->y() + w->height() / 2.0);
                const qreal lightness = probe(image, inside).lightnessF();
                if (s == Scheme::dark)
                    EXPECT_LT(lightness, 0.5) << which;
                else
                    EXPECT_GT(lightness, 0.5) << which;
            }
            // Without this a screen whose fields never appeared would pass, since the loop above
            // would have nothing to check. Cases that leave the number at 0 accept having none.
            EXPECT_GE(editable, c.fields);
        }
    }
}

} // namespace
} // namespace zephlow::test
