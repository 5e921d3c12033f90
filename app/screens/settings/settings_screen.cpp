/*
 * Lays out the settings screen as one column: header, cards with the credits under them, and a
 * footer. The cards work on one SettingsState held by the screen, which is filled from two
 * sources: opening at login is read once while the screen is built, and the notification
 * permission is asked for each time the screen is shown. That second answer may come later, so it
 * is written to the state and the notifications card is then asked to rebuild. The credits use a
 * label that lays its text out a second time to learn where its links are, so that the keyboard
 * can step through them.
 */
#include "screens/settings/settings_screen.h"

#include "core/build_info.h"
#include "core/piece_separator.h"
#include "panel/open_failure.h"
#include "panel/panel_services.h"
#include "panel/screen_table.h"
#include "screens/common/form_kit.h"
#include "screens/settings/quit.h"
#include "screens/settings/settings_sections.h"
#include "screens/settings/settings_texts.h"
#include "store/store.h"
#include "ui/appearance.h"
#include "ui/buttons.h"
#include "ui/capped_scroll.h"
#include "ui/focus_ring.h"
#include "ui/fonts.h"
#include "ui/paint_context.h"
#include "ui/sub_header.h"

#include <QAbstractTextDocumentLayout>
#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace zephlow {

namespace {

// Runs on after showEvent has returned, so the arguments are taken by value. The state is a member
// of the screen and dies with it: after the wait, the QPointer must be tested before the state or
// the section is touched.
QCoro::Task<void> askNotificationsAllowed(
    QPointer<SettingsScreen> screen, SettingsState *state, NotificationsSection *section)
{
    const auto &ask = PanelServices::shared().notificationsAllowed;
    // Without this service the state keeps the value it has.
    if (!ask)
        co_return;
    const bool allowed = co_await ask();
    // The screen may have gone while the server answered.
    if (!screen || state->notificationsAllowed == allowed)
        co_return;
    // Stored before the rebuild is requested, so that the new rows can show it. An unchanged
    // answer never gets here, which spares a rebuild each time the screen is shown.
    state->notificationsAllowed = allowed;
    section->requestRebuild();
}

// A rich text whose links take the accent colour of the scheme it shows in,
// and which the keyboard reaches as the mouse does: Tab steps through its
// links one by one, with the ring around the one reached, and Return or
// Space opens it. Links are coloured when the text is parsed, from the
// application's palette and not the label's, so the colour is written into
// each link.
class LinkLabel : public QLabel, public FocusShaped {
public:
    LinkLabel(QString html, QWidget *parent)
        : QLabel(parent)
        , m_html(std::move(html))
    {
        setTextFormat(Qt::RichText);
        // The label's own keyboard links draw a dotted box of their own and
        // cannot be told where to start: the keys are handled here.
        setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        // Has to follow setTextInteractionFlags, which sets a focus policy of its own and would
        // undo this one.
        setFocusPolicy(Qt::StrongFocus);
        connect(this, &QLabel::linkActivated, this, [this](const QString &link) { OpenFailure::open(this, QUrl(link)); });
        // Sets the text for the first time; until here the label is empty.
        follow();
    }

    // The ring goes around the current link, one unit wider on the left and right, or around the
    // whole label when m_current names no link. The links are measured anew on each call, so the
    // shape fits the present width and font.
    [[nodiscard]] FocusShape focusShape() const override
    {
        const QList<Link> all = links();
        if (m_current < 0 || m_current >= all.size())
            return {QRectF(rect()), 6};
        return {all[m_current].rect.adjusted(-1, 0, 1, 0), 3};
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            follow();
    }

    // Tab enters at the first link and Backtab at the last: with two links, at 0 and at 1. Other
    // ways in, such as a click, keep the link reached before if it still exists. In a label
    // without links the index ends up as -1 or 0, and both are out of range for the methods that
    // use it.
    void focusInEvent(QFocusEvent *event) override
    {
        const qsizetype count = links().size();
        if (event->reason() == Qt::BacktabFocusReason)
            m_current = int(count) - 1;
        else if (event->reason() == Qt::TabFocusReason || m_current < 0 || m_current >= count)
            m_current = 0;
        QLabel::focusInEvent(event);
        FocusRing::reshape(this);
    }

    // Returning true tells Qt that the key has been dealt with, so the focus stays on this label.
    // With two links and the first one current, Tab moves to 1 and stays; the next Tab gives 2,
    // which is out of range, and the focus leaves the label.
    bool focusNextPrevChild(bool next) override
    {
        const int to = m_current + (next ? 1 : -1);
        if (hasFocus() && to >= 0 && to < links().size()) {
            // No focus event follows a step inside the label, so the ring and the scroll position
            // are brought up to date by hand, after the index they depend on.
            m_current = to;
            FocusRing::ring(this);
            FocusRing::reshape(this);
            CappedScroll::reveal(this);
            return true;
        }
        // Past the label's own links, not through them as a label would.
        return QWidget::focusNextPrevChild(next);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        const bool opens = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
        const QList<Link> all = links();
        // A key held with a modifier, or pressed while no link is current, goes on to QLabel.
        if (opens && event->modifiers() == Qt::NoModifier && m_current >= 0 && m_current < all.size()) {
            OpenFailure::open(this, QUrl(all[m_current].href));
            return;
        }
        QLabel::keyPressEvent(event);
    }

private:
    // The rectangle is in the label's own coordinates. A link wrapped over two lines has a single
    // rectangle that spans both parts.
    struct Link {
        QString href;
        QRectF rect;
    };

    // Starts from m_html each time and not from the shown text, or every change of scheme would
    // add another style attribute. Only links written literally as "<a " are coloured, so the
    // texts must keep that spelling.
    void follow()
    {
        const QString color = PaintContext::of(this).color(Palette::accent()).name(QColor::HexRgb);
        QString html = m_html;
        html.replace(QStringLiteral("<a "), QStringLiteral("<a style=\"color:%1\" ").arg(color));
        // A palette change that leaves the accent colour alone does not set the text again.
        if (html != text())
            setText(html);
    }

    // The links in reading order, each where the label draws it: the text
    // laid out as the label lays it out (no margin, its width, its
    // alignment, wrapped at words).
    [[nodiscard]] QList<Link> links() const
    {
        QTextDocument doc;
        doc.setDefaultFont(font());
        doc.setDocumentMargin(0);
        QTextOption option = doc.defaultTextOption();
        option.setAlignment(alignment());
        option.setWrapMode(wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
        doc.setDefaultTextOption(option);
        doc.setHtml(text());
        const QRectF area = contentsRect();
        doc.setTextWidth(area.width());
        // Where the text begins inside the label. Centred text 30 high in an area 40 high starts 5
        // down; text taller than the area starts at its top, as the offset is never negative.
        // Alignment without a vertical flag, as the credits have, leaves the text at the top.
        QPointF origin = area.topLeft();
        const qreal height = doc.documentLayout()->documentSize().height();
        if (alignment() & Qt::AlignVCenter)
            origin.ry() += std::max((area.height() - height) / 2, 0.0);
        else if (alignment() & Qt::AlignBottom)
            origin.ry() += std::max(area.height() - height, 0.0);

        QList<Link> found;
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
            const QTextLayout *layout = block.layout();
            const QPointF at = origin + layout->position();
            // Starts over in each block, and -1 equals no fragment position, so links in different
            // paragraphs are never joined.
            int lastEnd = -1;
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QTextCharFormat format = fragment.charFormat();
                if (!format.isAnchor())
                    continue;
                // Fragments count from the start of the document but lines from the start of their
                // block, so the block's position is taken off.
                const int from = fragment.position() - block.position();
                const int to = from + fragment.length();
                QRectF rect;
                for (int i = 0; i < layout->lineCount(); ++i) {
                    const QTextLine line = layout->lineAt(i);
                    const int start = std::max(from, line.textStart());
                    const int end = std::min(to, line.textStart() + line.textLength());
                    if (start >= end)
                        continue;
                    const qreal x1 = line.cursorToX(start);
                    const qreal x2 = line.cursorToX(end);
                    // In right-to-left text the end lies left of the start, hence the minimum and
                    // the absolute width.
                    rect |= QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height()).translated(at);
                }
                // A link written in parts (a styled word inside it) is one.
                if (!found.isEmpty() && found.last().href == format.anchorHref() && fragment.position() == lastEnd)
                    found.last().rect |= rect;
                else
                    found.append({format.anchorHref(), rect});
                lastEnd = fragment.position() + fragment.length();
            }
        }
        return found;
    }

    // The text as given, without colours; follow() derives the shown text from it.
    QString m_html;
    // The link the keyboard is on.
    int m_current = -1;
};

// Links in the credits.
QLabel *linkText(const QString &html, const SettingsScreenStyle &st, QWidget *parent)
{
    auto *label = new LinkLabel(html, parent);
    label->setObjectName(QStringLiteral("credit"));
    label->setFont(Fonts::system(st.creditsSize));
    label->setWordWrap(true);
    followScheme(label, Palette::faint());
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

SettingsScreen::SettingsScreen(const ScreenContext &context, bool scrolls, QWidget *parent)
    : QWidget(parent)
{
    const Style st;
    Store &store = context.store;
    const PanelServices &services = PanelServices::shared();
    // Read before the cards are built, since they take the state in their constructors. A missing
    // service counts as off.
    m_state.launchAtLogin = services.launchesAtLogin && services.launchesAtLogin();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new SubHeader(tr("Settings"), std::nullopt, context.back, nullptr, this);
    column->addWidget(m_header);
    column->addWidget(new Divider(0, this));

    // Made without a parent: it is handed to the scroll area, or given to the screen itself,
    // further down.
    auto *content = new QWidget;
    auto *cards = new QVBoxLayout(content);
    cards->setContentsMargins(st.contentX, st.contentY, st.contentX, st.contentY);
    cards->setSpacing(st.spacing);
    m_accounts = new AccountsSection(store, m_state, content);
    m_display = new DisplaySection(store, m_state, content);
    m_menuBar = new MenuBarSection(store, m_state, content);
    m_notifications = new NotificationsSection(store, m_state, content);
    m_general = new GeneralSection(store, m_state, content);
    // The order here is the order on screen. The casts give the list one element type, which the
    // loop needs.
    for (QWidget *section : { static_cast<QWidget *>(m_accounts), static_cast<QWidget *>(m_display),
             static_cast<QWidget *>(m_menuBar), static_cast<QWidget *>(m_notifications),
             static_cast<QWidget *>(m_general) })
        cards->addWidget(section);
    cards->addWidget(credits(content));
    // Without scrolling m_scroll stays null, so callers of scroll() must allow for that.
    if (scrolls) {
        m_scroll = new CappedScroll(st.cap, std::nullopt, true, content, this);
        column->addWidget(m_scroll, 1);
    } else {
        content->setParent(this);
        column->addWidget(content);
    }
    column->addWidget(new Divider(0, this));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(st.footerX, st.footerY, st.footerX, st.footerY);
    m_version = textLabel(SettingsTexts::versionText(BuildInfo::version()), st.versionSize, Palette::faint(),
        QFont::Normal, false, this);
    m_version->setContentsMargins(st.versionInset, 0, 0, 0);
    footer->addWidget(m_version);
    footer->addStretch(1);
    if (services.updatesAvailable && services.updatesAvailable()) {
        m_updates = new TextButton(tr("Check for Updates"), Palette::secondary(), this);
        // The store is captured by reference here and in the quit button, so it must outlive the
        // screen. The check itself is looked up at the click, not when the button is made.
        connect(m_updates, &QAbstractButton::clicked, this, [this, &store] {
            store.stats().capture(QStringLiteral("update_check_clicked"));
            if (QWidget *panel = window()) {
                panel->raise();
                panel->activateWindow();
            }
            if (const auto &check = PanelServices::shared().checkForUpdates)
                check();
        });
        footer->addWidget(m_updates);
    }
    m_quit = new TextButton(tr("Quit"), Palette::secondary(), this);
    connect(
        m_quit, &QAbstractButton::clicked, this, [&store] { quitFrom(store, QStringLiteral("settings")); });
    footer->addWidget(m_quit);
    column->addLayout(footer);
}

QWidget *SettingsScreen::credits(QWidget *parent)
{
    const Style st;
    auto *block = new QWidget(parent);
    auto *texts = new QVBoxLayout(block);
    texts->setContentsMargins(0, st.creditsTop, 0, 0);
    texts->setSpacing(st.creditsSpacing);
    QLabel *tagline = textLabel(tr("Made for people who sell subscriptions."), st.creditsSize,
        Palette::faint(), QFont::Normal, true, block);
    tagline->setAlignment(Qt::AlignHCenter);
    texts->addWidget(tagline);
    texts->addWidget(linkText(tr("Set in <a href=\"https://rsms.me/inter/\">Inter</a>, with "
                                 "<a href=\"https://fonts.google.com/icons\">Material Icons</a>."),
        st, block));
    // Two links translated apart but joined into one label, so Tab makes two stops within it.
    texts->addWidget(linkText(tr("<a href=\"https://docs.stripe.com/keys\">About API keys</a>")
            + PieceSeparator::spaced() + tr("<a href=\"https://status.stripe.com\">Stripe status</a>"),
        st, block));
    texts->addWidget(new OpenFailure(block));
    return block;
}

void SettingsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The coroutine starts at once, and dropping the task does not cancel it: it finishes by
    // itself when the answer comes.
    QCoro::Task<void> ask = askNotificationsAllowed(this, &m_state, m_notifications);
    Q_UNUSED(ask);
}

} // namespace zephlow
