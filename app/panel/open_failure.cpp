/*
 * Opens a link and, when nothing takes it, shows why together with the address to copy. open()
 * picks the nearest report before it hands the address to Links, and the answer comes back to
 * setFailed(), which words the report and shows or hides it. m_failed holds the address on show,
 * so it and the widget's visibility change together.
 */
#include "panel/open_failure.h"

#include "panel/links.h"
#include "ui/appearance.h"
#include "ui/capped_scroll.h"
#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/wrapped_text.h"

#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

namespace zephlow {

namespace {

// An address shown whole, wrapped anywhere, for the user to select and
// copy: as wide as the report, where a label-like text takes its own width.
class AddressText : public SelectableText {
public:
    AddressText(const QFont &font, QWidget *parent)
        : SelectableText({}, font, Palette::primary(), QTextOption::WrapAnywhere, Qt::LayoutDirectionAuto, parent)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // Height follows the width the layout has given, while the minimum width of 0 keeps a long
    // address from widening the panel.
    QSize sizeHint() const override { return {width(), heightForWidth(width())}; }
    QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }
};

QString browserSentence()
{
    return OpenFailure::tr("Zephlow couldn't open a browser. Copy this address into one:");
}

} // namespace

OpenFailure::OpenFailure(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m_style.spacing);
    m_label = new QLabel(browserSentence(), this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(Fonts::system(m_style.textSize, QFont::Normal));
    m_label->setWordWrap(true);
    followScheme(m_label, Palette::red());
    column->addWidget(m_label);
    m_address = new AddressText(Fonts::monospaced(m_style.addressSize), this);
    column->addWidget(m_address);
    hide();
}

void OpenFailure::setFailed(const std::optional<QUrl> &url)
{
    // Without this, a second failure of the same address would scroll the area around the report
    // again.
    if (url == m_failed)
        return;
    m_failed = url;
    if (url && url->isLocalFile()) {
        m_label->setText(tr("Zephlow couldn't open a file manager. The file is in this folder:"));
        m_address->setText(QDir::toNativeSeparators(url->toLocalFile()));
    } else if (url) {
        m_label->setText(browserSentence());
        // Percent-encoded, so the copied text has no raw spaces: "a b" in a path reads "a%20b".
        m_address->setText(url->toString(QUrl::FullyEncoded));
    }
    setVisible(url.has_value());
    // A report that just appeared comes whole into view.
    if (url && m_comesIntoView)
        CappedScroll::revealWhole(this);
}

OpenFailure *OpenFailure::nearest(QWidget *from)
{
    // Each step looks at the widget itself, then at everything below it, then moves to its parent.
    // The window is the last one searched, and a null from gives null.
    for (QWidget *w = from; w; w = w->parentWidget()) {
        if (auto *failure = qobject_cast<OpenFailure *>(w))
            return failure;
        if (auto *failure = w->findChild<OpenFailure *>())
            return failure;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

void OpenFailure::open(QWidget *from, const QUrl &url)
{
    // The answer may come after the report is destroyed; the QPointer is null by then and the
    // answer is dropped.
    QPointer<OpenFailure> failure = nearest(from);
    Links::shared().open(url, [failure, url](bool opened) {
        if (failure)
            failure->setFailed(opened ? std::nullopt : std::optional(url));
    });
}

} // namespace zephlow
