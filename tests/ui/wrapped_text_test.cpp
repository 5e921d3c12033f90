// The desktop widgets' wrapped texts: a word too wide for a line (a path)
// breaks inside the widget's width and every line shows; ordinary words wrap
// where a label wraps them.
#include "render_support.h"
#include "ui/appearance.h"
#include "ui/fonts.h"
#include "ui/wrapped_text.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace zephlow {
namespace {

// The folder's name is 100 characters without a space, too wide for one line at the widths used
// below, with ordinary words in front of it.
const QString kPath = QStringLiteral("Couldn't write /home/user/")
    + QStringLiteral("a_config_folder_whose_name_keeps_going_").repeated(3).left(100)
    + QStringLiteral("/autostart/zephlow.desktop.");

// Whether the image holds anything but the panel's colour from x (points) on.
bool inkedFrom(const QImage &image, qreal x, Scheme s)
{
    // Points become pixels, rounded up so that a column lying partly before x is not counted:
    // 10.25 at two pixels per point is 20.5 and starts at column 21.
    const int from = int(std::ceil(x * image.devicePixelRatio()));
    for (int row = 0; row < image.height(); ++row)
        for (int column = from; column < image.width(); ++column)
            if (image.pixelColor(column, row) != Palette::panel().at(s))
                return true;
    return false;
}

TEST(WrappedLabel, APathBreaksInsideTheLabelAndOrdinaryWordsWrapAsALabelWraps)
{
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    // The right margin leaves the label 240 of the page's 300 points, and a blank strip of 60 in
    // which text running past it would show.
    column->setContentsMargins(0, 0, 60, 0);
    auto *label = new WrappedLabel(kPath);
    label->setFont(Fonts::system(11));
    followScheme(label, Palette::red());
    column->addWidget(label);
    // The stretch takes the spare height, so the label is not simply given the whole page.
    column->addStretch(1);
    page.resize(300, 200);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    const QFontMetricsF fm(label->font());
    EXPECT_EQ(label->width(), 240);
    EXPECT_GE(label->height(), label->heightForWidth(240));
    EXPECT_GE(label->heightForWidth(240), 4 * fm.lineSpacing()) << "the path takes lines of its own";
    // A minimum as wide as the longest word would force the page wider instead of breaking the
    // path. The limit is about ten average characters, plus one for rounding.
    EXPECT_LE(label->minimumSizeHint().width(), 10 * fm.averageCharWidth() + 1) << "a path asks for no width";
    const QImage image = test::renderWidget(QStringLiteral("wrapped-label-path"), page, Scheme::light);
    EXPECT_FALSE(inkedFrom(image, 241, Scheme::light)) << "nothing drawn past the label";

    // Without a long word, the lines a label would make.
    const QString sentence = QStringLiteral("Zephlow couldn't make its startup entry. Try again, or add it by hand.");
    // A plain QLabel with the same font is the reference; equal heights at a narrow, a middle and
    // the full width mean that both need the same room.
    QLabel plain(sentence);
    plain.setFont(label->font());
    plain.setWordWrap(true);
    // The same label is reused, so its height must follow the new text and not the path measured
    // before.
    label->setText(sentence);
    for (const int width : {80, 150, 240})
        EXPECT_EQ(label->heightForWidth(width), plain.heightForWidth(width)) << width;
}

TEST(SelectableText, APathBreaksInsideItAndEveryLineShows)
{
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 60, 0);
    auto *text = new SelectableText(kPath, Fonts::system(11), Palette::primary());
    column->addWidget(text);
    column->addStretch(1);
    page.resize(300, 200);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_EQ(text->text(), kPath);
    // The laid out document fits the viewport, so no part of a line is hidden to the side; the
    // heights below do the same for the last line.
    EXPECT_LE(text->document()->size().width(), text->viewport()->width());
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    EXPECT_GE(text->height(), 4 * QFontMetricsF(text->font()).lineSpacing());
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    EXPECT_EQ(text->focusPolicy(), Qt::StrongFocus) << "reached by Tab, as a selectable label is";
    text->selectAll();
    // A selection reports line and paragraph breaks as separator characters, so equality with the
    // path shows that wrapping happens in the layout alone and copied text stays whole.
    EXPECT_EQ(text->textCursor().selectedText(), kPath) << "the wraps are not in the text";
}

} // namespace
} // namespace zephlow
