/*
 * Lays the header out as one horizontal row and keeps it in step with a model. setModel() stores a
 * changed model, followTitle() swaps the plain title for the account menu or back, and follow()
 * passes the rest to the badge, the glyph, the tooltip and the status. The status is measured
 * against m_timelineDate, which moves on when the header is shown and at each tick of a timer that
 * runs only while it is shown; the tooltip reads the clock directly. A new status text or a new
 * width ends in fitStatus(), which decides whether the status is visible.
 */
#include "ui/main_header.h"

#include "core/bidi_text.h"
#include "ui/account_menu.h"
#include "ui/appearance.h"
#include "ui/paint_context.h"
#include "ui/banners.h"
#include "ui/fmt.h"
#include "ui/fonts.h"
#include "ui/refresh_glyph.h"
#include "ui/shapes.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace zephlow {

namespace {

constexpr qint64 kNowSeconds = 60;

const QString kAppName = QStringLiteral("Zephlow");

// How long ago, in the status's words.
QString age(const QDateTime &lastUpdated, const QDateTime &now)
{
    const qint64 last = lastUpdated.toSecsSinceEpoch();
    const qint64 at = now.toSecsSinceEpoch();
    // Whole seconds are compared: 59 gives "now", 60 goes to Fmt::relative(). An update dated
    // after the given time makes the difference negative and so reads "now" too.
    if (at - last < kNowSeconds)
        return QStringLiteral("now");
    return Fmt::relative(last, at);
}

TextModel titleModel()
{
    return {{}, Fonts::uTitle(), Palette::primary(), false, Qt::AlignLeft | Qt::AlignVCenter};
}

// Digits of equal width, so the status keeps its place as it counts.
TextModel statusModel()
{
    return {{}, Fonts::uCaption(), Palette::faint(), true, Qt::AlignLeft | Qt::AlignVCenter};
}

} // namespace

MainHeader::MainHeader(MainHeaderModel model, MainHeaderActions actions, QWidget *parent)
    : PaintedWidget(parent)
    , m_model(std::move(model))
    , m_actions(std::move(actions))
{
    // The glyph, the timer and follow() call now() without testing it, so it must be filled before
    // they are set up below.
    if (!m_actions.now)
        m_actions.now = [] { return QDateTime::currentDateTimeUtc(); };
    const Style &st = m_style;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_row = new QHBoxLayout(this);
    // The mark's leading is added to the left margin: with the default style 12 + 4 = 16.
    m_row->setContentsMargins(qRound(st.margins.left() + st.markLeading), qRound(st.margins.top()),
                              qRound(st.margins.right()), qRound(st.margins.bottom()));
    m_row->setSpacing(qRound(st.spacing));

    m_mark = new SymbolLabel(QStringLiteral("asterisk"), st.markSize, Palette::primary(), 0, QFont::DemiBold, this);
    m_row->addWidget(m_mark, 0, Qt::AlignVCenter);
    m_title = new TextLine(titleModel(), this);
    m_row->addWidget(m_title, 0, Qt::AlignVCenter);
    m_badge = new PaintedView<ModeBadge>({}, this);
    m_row->addWidget(m_badge, 0, Qt::AlignVCenter);
    // A spacer gets no layout spacing of its own, so it carries the one the
    // row would put between it and the status. It never shrinks: a long
    // title is cut instead.
    m_row->addSpacerItem(
        new QSpacerItem(qRound(st.minimumGap + st.spacing), 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    m_status = new TextLine(statusModel(), this);
    // Fixed, so spare width goes to the spacer and not to the status.
    m_status->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_row->addWidget(m_status, 0, Qt::AlignVCenter);

    m_buttons = new QWidget(this);
    auto *group = new QHBoxLayout(m_buttons);
    const int ring = qRound(st.groupPadding);
    group->setContentsMargins(ring, ring, ring, ring);
    group->setSpacing(0);
    m_refresh = new IconButton(RefreshGlyph::symbol(), st.button, m_buttons);
    m_settings = new IconButton(QStringLiteral("gearshape"), st.button, m_buttons);
    m_settings->setToolTip(QStringLiteral("Settings"));
    group->addWidget(m_refresh);
    group->addWidget(m_settings);
    m_row->addWidget(m_buttons, 0, Qt::AlignVCenter);

    m_glyph = new RefreshGlyph(m_refresh, [button = m_refresh](qreal degrees) { button->setRotation(degrees); },
                               [this] { return m_actions.now(); });
    // The tooltip tells the age at the moment it shows.
    m_refresh->installEventFilter(this);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        if (m_actions.refresh)
            m_actions.refresh();
    });
    // The action is looked up at each click, so one given later through setOpenSettings() takes
    // effect without connecting again.
    connect(m_settings, &QAbstractButton::clicked, this, [this] {
        if (m_actions.openSettings)
            m_actions.openSettings();
    });

    // Only the interval is set here; showEvent() starts the timer.
    m_timeline.setInterval(st.statusIntervalMs);
    connect(&m_timeline, &QTimer::timeout, this, [this] {
        m_timelineDate = m_actions.now();
        followStatus();
    });
    // followStatus() measures against this date, so it must be set before follow() runs.
    m_timelineDate = m_actions.now();

    // The title comes first because follow() ends in fitStatus(), which measures whichever title
    // widget is in the row.
    followTitle();
    follow();
}

bool MainHeader::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the event before the button does, so the text set here is the one the button
    // then shows. The event is passed on, not consumed.
    if (watched == m_refresh && event->type() == QEvent::ToolTip)
        m_refresh->setToolTip(refreshTooltip(m_model.lastUpdated, m_actions.now()));
    return PaintedWidget::eventFilter(watched, event);
}

void MainHeader::setModel(MainHeaderModel model)
{
    if (model == m_model)
        return;
    // Compared before the move below overwrites the old accounts. An unchanged list leaves the
    // title or the menu untouched.
    const bool accounts = model.accounts != m_model.accounts;
    m_model = std::move(model);
    if (accounts)
        followTitle();
    follow();
}

ModeBadge::Mode MainHeader::mode(const QList<bool> &livemodes)
{
    const bool anyTest = livemodes.contains(false);
    const bool anyLive = livemodes.contains(true);
    if (!anyTest)
        return ModeBadge::Mode::live;
    return anyLive ? ModeBadge::Mode::mixed : ModeBadge::Mode::test;
}

QString MainHeader::statusText(bool refreshing, const std::optional<QDateTime> &lastUpdated, const QDateTime &now)
{
    // A running refresh hides the age, even when a last update is known.
    if (refreshing)
        return QStringLiteral("Syncing");
    if (!lastUpdated)
        return {};
    return age(*lastUpdated, now);
}

QString MainHeader::refreshTooltip(const std::optional<QDateTime> &lastUpdated, const QDateTime &now)
{
    if (!lastUpdated)
        return QStringLiteral("Refresh now");
    return QStringLiteral("Updated ") + BidiText::isolated(age(*lastUpdated, now)) + QStringLiteral(". Refresh now");
}

QWidget *MainHeader::titleText() const
{
    return m_menu ? nullptr : m_title;
}

QString MainHeader::title() const
{
    return m_menu ? m_menu->shownTitle() : m_title->text();
}

QString MainHeader::status() const
{
    return m_status->text();
}

QRectF MainHeader::buttonCapsule() const
{
    // The group is a direct child of the header, so its geometry is already in the coordinates
    // paint() draws in.
    return QRectF(m_buttons->geometry());
}

QRect MainHeader::markArea() const
{
    return m_mark->geometry();
}

void MainHeader::followTitle()
{
    const QList<MenuAccount> &accounts = m_model.accounts.accounts;
    if (accounts.size() >= 2) {
        if (m_menu) {
            m_menu->setModel(m_model.accounts);
            return;
        }
        m_menu = new AccountMenu(m_model.accounts, m_actions.select, this);
        // The layout hands back the title's item, which is ours to delete.
        delete m_row->replaceWidget(m_title, m_menu);
        // replaceWidget() changes only the layout. The title stays a child of the header for the
        // way back and would still be drawn if it were not hidden.
        m_title->hide();
        // A child made after its parent was shown stays hidden until it is shown explicitly.
        m_menu->show();
        return;
    }
    if (m_menu) {
        delete m_row->replaceWidget(m_menu, m_title);
        m_menu->hide();
        // Deletion waits for the event loop, so a call that began in the menu can return first.
        // The pointer is cleared at once because title(), titleText() and fitStatus() choose by
        // it.
        m_menu->deleteLater();
        m_menu = nullptr;
        m_title->show();
    }
    // Reached with no account or one; first() would be invalid on an empty list.
    m_title->setText(accounts.isEmpty() ? kAppName : accounts.first().name);
}

void MainHeader::follow()
{
    m_badge->setMark(ModeBadge{m_model.mode});
    m_glyph->setSpinning(m_model.refreshing);
    m_refresh->setToolTip(refreshTooltip(m_model.lastUpdated, m_actions.now()));
    // The status fits itself to the title and badge set now.
    followStatus();
}

void MainHeader::followStatus()
{
    // Uses the timeline's date, not the clock. If the last tick was at 12:00:00 and the data were
    // updated at 12:00:10, the age is -10 s and the text is "now".
    m_status->setText(statusText(m_model.refreshing, m_model.lastUpdated, m_timelineDate));
    fitStatus();
}

void MainHeader::fitStatus()
{
    // The title (the account menu at its ideal size) comes first: the status
    // gives way where hiding it shows the title whole. A title that is cut
    // all the same keeps the status beside it.
    const QMargins margins = m_row->contentsMargins();
    const int spacing = m_row->spacing();
    QWidget *title = m_menu ? static_cast<QWidget *>(m_menu) : m_title;
    // The spacer carries no spacing of its own; the status brings one.
    const int without = margins.left() + margins.right() + m_mark->sizeHint().width() + title->sizeHint().width()
        + m_badge->sizeHint().width() + m_buttons->sizeHint().width() + 3 * spacing
        + qRound(m_style.minimumGap + m_style.spacing);
    const int with = without + m_status->sizeHint().width() + spacing;
    // Continuing with a status 50 wide, the row needs 260 + 50 + 6 = 316 with it. At width 320
    // both fit and it shows; at 300 it hides to keep the title whole; at 250 the title is cut
    // anyway, so it shows.
    const bool shows = with <= width() || without > width();
    // isHidden() tells the label's own state, whereas isVisible() would also be false while the
    // header itself is not shown.
    if (shows != !m_status->isHidden())
        m_status->setVisible(shows);
}

void MainHeader::resizeEvent(QResizeEvent *event)
{
    PaintedWidget::resizeEvent(event);
    fitStatus();
}

void MainHeader::showEvent(QShowEvent *event)
{
    PaintedWidget::showEvent(event);
    // The timeline starts again, its first entry the moment of showing.
    m_timelineDate = m_actions.now();
    // No tick came while the header was hidden, so the text may be out of date.
    followStatus();
    m_timeline.start();
}

void MainHeader::hideEvent(QHideEvent *event)
{
    PaintedWidget::hideEvent(event);
    m_timeline.stop();
}

void MainHeader::paint(QPainter &p, const PaintContext &context)
{
    // Drawn by the header itself, so it lies beneath the buttons, which Qt paints afterwards as
    // children.
    GlassSurface::paint(p, Shapes::capsule(buttonCapsule()), context.scheme, m_style.glass);
}

} // namespace zephlow
