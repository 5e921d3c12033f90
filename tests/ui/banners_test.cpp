/*
 * Checks the key and text fields, the error banner and the hint row, by sending them real clicks,
 * keys and clipboard contents and by measuring their layout. Signal spies count what a field
 * reports, which separates editing from submitting. Geometry is read only after a layout has been
 * forced or the window shown, because sizes and positions are not settled before that. Pixels are
 * compared for the field background alone; the other renderings are images to look at.
 */
#include "render_support.h"
#include "ui/banners.h"
#include "ui/buttons.h"
#include "ui/wrapped_text.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace zephlow {
namespace {

using test::near;
using test::over;
using test::probe;

TEST(KeyField, PastedKeyIsTrimmedAtBothEndsOnly)
{
    struct Case {
        QString clipboard;
        QString key;
    };
    // Trimming covers Unicode space as well, such as the no-break space and the line separator,
    // but a space inside the key stays. Text made of spaces alone gives an empty key, which is not
    // the same as nullopt, the result for a clipboard that holds no text.
    const Case cases[] = {
        {QStringLiteral("rk_live_abc\n"), QStringLiteral("rk_live_abc")},
        {QStringLiteral("  \trk_live_abc  "), QStringLiteral("rk_live_abc")},
        {QStringLiteral("rk_live ab c"), QStringLiteral("rk_live ab c")},
        {QStringLiteral("\u00A0rk_live_abc\u2028\r\n"), QStringLiteral("rk_live_abc")},
        {QStringLiteral(" \n "), QString()},
    };
    for (const Case &c : cases) {
        QMimeData data;
        data.setText(c.clipboard);
        EXPECT_EQ(KeyField::pastedKey(&data), c.key) << c.clipboard.toStdString();
    }
    QMimeData image;
    image.setImageData(QImage(4, 4, QImage::Format_RGB32));
    EXPECT_EQ(KeyField::pastedKey(&image), std::nullopt);
    EXPECT_EQ(KeyField::pastedKey(nullptr), std::nullopt);
}

TEST(KeyField, PasteSetsTheKeyWithoutSubmitting)
{
    KeyField field;
    QSignalSpy changes(&field, &KeyField::keyChanged);
    QSignalSpy submits(&field, &KeyField::submitted);
    QGuiApplication::clipboard()->setText(QStringLiteral("  rk_live_123\n"));
    // Goes through the button itself, so its connection to the paste is tested along with the
    // trimming.
    QTest::mouseClick(field.pasteButton(), Qt::LeftButton, {}, field.pasteButton()->rect().center());
    EXPECT_EQ(field.key(), QStringLiteral("rk_live_123"));
    // One paste is one change, not one for clearing and another for setting. The ASSERT guards the
    // access to the first signal below.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toString(), QStringLiteral("rk_live_123"));
    EXPECT_EQ(submits.count(), 0);

    // A clipboard without text changes nothing.
    auto *data = new QMimeData;
    data->setImageData(QImage(4, 4, QImage::Format_RGB32));
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    field.paste();
    EXPECT_EQ(field.key(), QStringLiteral("rk_live_123"));
    EXPECT_EQ(changes.count(), 1);
}

TEST(Fields, ReturnSubmitsAndTypingReportsTheText)
{
    KeyField key;
    PlainField plain(QStringLiteral("Name, e.g. your product (optional)"), QStringLiteral("tag"));
    QSignalSpy keySubmits(&key, &KeyField::submitted);
    QSignalSpy plainSubmits(&plain, &PlainField::submitted);
    QSignalSpy typed(&plain, &PlainField::textChanged);
    QTest::keyClicks(plain.edit(), QStringLiteral("Acme"));
    QTest::keyClick(plain.edit(), Qt::Key_Return);
    QTest::keyClick(key.edit(), Qt::Key_Return);
    EXPECT_EQ(plainSubmits.count(), 1);
    EXPECT_EQ(keySubmits.count(), 1);
    // One signal for each letter of "Acme"; Return submits without reporting a change of text.
    EXPECT_EQ(typed.count(), 4);
    EXPECT_EQ(plain.text(), QStringLiteral("Acme"));
    EXPECT_EQ(key.edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(key.edit()->placeholderText(), QStringLiteral("rk_live_\u2026"));
    EXPECT_EQ(key.height(), 32);
    EXPECT_EQ(plain.height(), 32);
}

TEST(ErrorBanner, RetryOnlyWhenGivenAndTheMessageWraps)
{
    int retries = 0;
    ErrorBanner plain(QStringLiteral("Stripe returned HTTP 500"));
    ErrorBanner withRetry(QStringLiteral("Stripe returned HTTP 500"), [&retries] { ++retries; });
    // Without a callback no button is made at all, so callers must expect a null pointer.
    EXPECT_EQ(plain.retryButton(), nullptr);
    ASSERT_NE(withRetry.retryButton(), nullptr);
    EXPECT_EQ(withRetry.retryButton()->text(), QStringLiteral("Retry"));
    withRetry.retryButton()->click();
    EXPECT_EQ(retries, 1);
    EXPECT_TRUE(plain.messageLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);

    // The repeated sentence comes to 192 characters, too long for one line at this width, so the
    // banner must ask for more height.
    ErrorBanner longer(QStringLiteral("The key was rejected by Stripe. ").repeated(6));
    EXPECT_GT(longer.heightForWidth(300), plain.heightForWidth(300) + 20);
}

TEST(HintRow, TextStaysPutWhateverTheSymbol)
{
    HintRow narrow(QStringLiteral("info.circle"), QStringLiteral("Allow Products: Read."));
    HintRow wide(QStringLiteral("tag"), QStringLiteral("Allow Products: Read."), HintRow::Action{QStringLiteral("Open"), {}});
    // The action has a label but an empty callback; the button is still made.
    narrow.resize(300, 30);
    wide.resize(300, 30);
    // The rows are never shown, so their layouts have to be run by hand, or the labels would not
    // yet be in place.
    narrow.layout()->activate();
    wide.layout()->activate();
    // The symbol has a fixed column of 14 and a gap of 7, so the text starts at 21 for a narrow
    // and a wide symbol alike.
    EXPECT_EQ(narrow.textLabel()->x(), 14 + 7);
    EXPECT_EQ(wide.textLabel()->x(), 14 + 7);
    EXPECT_EQ(narrow.actionButton(), nullptr);
    ASSERT_NE(wide.actionButton(), nullptr);
}

TEST(Banners, Render)
{
    for (Scheme s : {Scheme::light, Scheme::dark}) {
        const QImage field = test::render(QStringLiteral("field-background"), QSizeF(200, 40), s,
                                          [&](QPainter &p) { FieldBackground::paint(p, QRectF(4, 4, 192, 32), s); });
        const QColor fill = over(Palette::panel().at(s), Palette::textBackground().at(s, 0.75));
        EXPECT_TRUE(near(probe(field, {100, 20}), fill)) << probe(field, {100, 20});
        // The field's top edge is at y = 4. A quarter point inside it the border shows, 12% of the
        // primary colour over the fill; a quarter point outside there must be nothing but the
        // panel, so the border is drawn wholly within the rectangle.
        EXPECT_TRUE(near(probe(field, {100, 4.25}), over(fill, Palette::primary().at(s, 0.12))));
        EXPECT_EQ(probe(field, {100, 3.75}), Palette::panel().at(s));

        // The widgets themselves, for a person to look at.
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        // The layout hands the widgets to the page as children, and the page deletes them at the
        // end of each round.
        column->addWidget(new ErrorBanner(QStringLiteral("Couldn't reach Stripe: the connection timed out. ").repeated(2), [] {}));
        column->addWidget(new ErrorBanner(QStringLiteral("That key is not a restricted key.")));
        column->addWidget(new HintRow(QStringLiteral("tag"), QStringLiteral("To show plan names, allow Products: Read on your Stripe key."),
                                      HintRow::Action{QStringLiteral("Open"), {}}));
        auto *key = new KeyField;
        key->setKey(QStringLiteral("rk_live_abcdef"));
        column->addWidget(key);
        column->addWidget(new PlainField(QStringLiteral("Name, e.g. your product (optional)"), QStringLiteral("tag")));
        // Wrapped text needs more height when the page is narrow, so the height for a width of 360
        // counts too, not just the size hint.
        page.resize(360, std::max(page.sizeHint().height(), page.heightForWidth(360)));
        test::renderWidget(QStringLiteral("banners-and-fields"), page, s);
    }
}

// A settings path whose folder is named without a space, a slash or a hyphen:
// the word breaks inside the banner and the hint, never at the window's
// edge, and both grow to hold every line, the last one included.
TEST(Banners, APathWithoutSpacesWrapsInsideAndEveryLineShows)
{
    for (const int length : {93, 100}) {
        SCOPED_TRACE(length);
        // Three repeats make 123 characters, cut to 93 or 100, so the unbroken word ends at a
        // different place in each run.
        const QString folder = QStringLiteral("a_settings_folder_whose_name_keeps_going_").repeated(3).left(length);
        // The invisible characters around the path are directional isolates, which keep its text
        // direction apart from the sentence's. They are part of the message and must survive
        // copying.
        const QString message = QStringLiteral("Zephlow couldn't save its settings in \u201C\u2068/home/user/.config/")
            + folder + QStringLiteral("/zephlow/settings.json\u2069\u201D: Is a directory. Until it can, your "
                                      "changes and any account you connect are forgotten when Zephlow quits.");
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        column->setContentsMargins(10, 10, 10, 10);
        auto *banner = new ErrorBanner(message);
        auto *hint = new HintRow(QStringLiteral("exclamationmark.triangle"), message);
        column->addWidget(banner);
        column->addWidget(hint);
        column->addStretch(1);
        page.resize(400, 570);
        page.show();
        // Waits for the real window, as the text's viewport and cursor positions are measured
        // below.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

        SelectableText *text = banner->messageLabel();
        EXPECT_EQ(text->text(), message) << "what is copied is the message, without the wraps";
        // The document's size is fractional and the widget's is whole, so the height is rounded up
        // before the two are compared.
        const QSizeF laid = text->document()->size();
        EXPECT_LE(laid.width(), text->viewport()->width());
        EXPECT_GE(text->height(), std::ceil(laid.height()));
        // A cursor at the very end marks the last line; its rectangle must lie within the visible
        // part, or that line would be cut off or need scrolling.
        QTextCursor end(text->document());
        end.movePosition(QTextCursor::End);
        EXPECT_TRUE(text->viewport()->rect().contains(text->cursorRect(end))) << "the last line shows";
        EXPECT_LE(text->geometry().bottom() + ErrorBanner::Style().padding, banner->height());
        // The page is 400 wide with margins of 10, so the banner may not reach past 390.
        EXPECT_LE(banner->geometry().right(), page.width() - 10);

        TextBlock *block = hint->textLabel();
        EXPECT_LE(block->layout().size.width(), block->width());
        EXPECT_GE(block->height(), block->heightForWidth(block->width()));
        // Being tall enough for its own estimate would also hold for a block that underestimates.
        // More than four line heights shows that the message really wrapped.
        EXPECT_GT(block->height(), 4 * QFontMetricsF(block->model().font).height());
        for (Scheme s : {Scheme::light, Scheme::dark})
            test::renderWidget(QStringLiteral("banners-long-path-%1").arg(length), page, s);
    }
}

} // namespace
} // namespace zephlow
