#include "shell/window/panel_window.h"

#include "shell/window/tray_bar_finder.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>

#include <cmath>

namespace zephlow {

namespace {

// A click on the tray item takes the focus from the open panel before the
// click itself arrives; a toggle this soon after such a close is that same
// click, which meant to close the panel, not to reopen it.
constexpr qint64 kSameClickMs = 500;

bool descendsFrom(const QWidget *widget, const QWidget *ancestor)
{
    for (; widget; widget = widget->parentWidget()) {
        if (widget == ancestor)
            return true;
    }
    return false;
}

// The bars a panel at the tray item keeps off: the one the item stands in
// (native: a point of it in the desktop's pixels), else, as a window
// manager that leaves them in its work area would not, every bar that
// reserves an edge.
QList<TrayBar> barsAt(QPoint native)
{
    if (const std::optional<TrayBar> bar = TrayBarFinder::at(native))
        return {*bar};
    return TrayBarFinder::reserving();
}

} // namespace

PanelWindow::PanelWindow(QWidget *content)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
    , m_content(content)
    , m_sizer(new PanelSizer(this))
{
    m_content->setParent(this);
    m_content->show();
    setFixedWidth(kWidth);
    setWindowTitle(QStringLiteral("Zephlow"));
}

void PanelWindow::setWindowed(bool windowed)
{
    if (windowed == m_windowed)
        return;
    hide();
    m_windowed = windowed;
    setWindowFlags(windowed ? Qt::Window : Qt::Tool | Qt::FramelessWindowHint);
    m_sizer->clearAnchor();
    m_windowPlaced = false;
}

void PanelWindow::toggleAt(std::optional<QPoint> activationPoint, std::optional<QRect> trayGeometry)
{
    if (m_windowed) {
        openWindow();
        return;
    }
    if (isVisible()) {
        hide();
        return;
    }
    const bool sameClick = m_closedByFocus.isValid() && m_closedByFocus.elapsed() < kSameClickMs;
    m_closedByFocus.invalidate();
    if (sameClick)
        return;
    m_trayPlace = placeOf(activationPoint, trayGeometry).value_or(cursorPlace(true));
    open(*m_trayPlace);
}

void PanelWindow::showAt(std::optional<QPoint> activationPoint, std::optional<QRect> trayGeometry)
{
    if (m_windowed) {
        openWindow();
        return;
    }
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    if (std::optional<Place> given = placeOf(activationPoint, trayGeometry))
        open(*given);
    else if (m_trayPlace)
        open(*m_trayPlace);
    else
        open(cursorPlace(false));
}

std::optional<PanelWindow::Place> PanelWindow::placeOf(std::optional<QPoint> activationPoint,
                                                        std::optional<QRect> trayGeometry)
{
    const QList<TrayBarFinder::Screen> screens = TrayBarFinder::screens();
    if (activationPoint) {
        const std::optional<TrayBar> bar = TrayBarFinder::at(*activationPoint);
        const QRectF anchor = PanelPlacement::clickAnchor(TrayBarFinder::toLogical(*activationPoint, screens), bool(bar));
        return Place{anchor, bar ? QList{*bar} : TrayBarFinder::reserving()};
    }
    if (trayGeometry && !trayGeometry->isEmpty()) {
        const QRectF anchor(*trayGeometry);
        return Place{anchor, barsAt(TrayBarFinder::toNative(anchor.center(), screens))};
    }
    return std::nullopt;
}

PanelWindow::Place PanelWindow::cursorPlace(bool clicked)
{
    const QPoint at = QCursor::pos();
    const std::optional<TrayBar> bar = TrayBarFinder::at(TrayBarFinder::toNative(at, TrayBarFinder::screens()));
    // A cursor that rests on a bar rests on the tray item, as after a click
    // on it: the panel goes where that click would have it.
    if (clicked || bar)
        return {PanelPlacement::clickAnchor(at, bool(bar)), bar ? QList{*bar} : TrayBarFinder::reserving()};
    return {QRectF(at, QSizeF(0, 0)), TrayBarFinder::reserving(), false};
}

int PanelWindow::openingHeight()
{
    Q_EMIT aboutToOpen();
    if (m_measures)
        m_sizer->setHeight(measure());
    const qreal target = m_sizer->target();
    return target > 1 ? int(std::round(target)) : std::max(height(), 1);
}

void PanelWindow::open(const Place &place)
{
    const int h = openingHeight();
    // The first frame is the last: placed as the refits will have it, from
    // the same room, before the window shows.
    QRect visible = PanelSizer::room(place.anchor.center(), place.bars);
    if (!visible.isValid())
        visible = QRect(QPoint(0, 0), QSize(kWidth, h));
    const PanelPlacement placement = PanelPlacement::place(QSize(kWidth, h), place.anchor, visible, place.clicked);
    m_sizer->setAnchor(place.anchor, placement.edge, place.bars, place.clicked);
    PanelSizer::place(*this, placement.frame);
    show();
    raise();
    activateWindow();
}

void PanelWindow::openWindow()
{
    if (isVisible()) {
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
        return;
    }
    const int h = openingHeight();
    if (!m_windowPlaced) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        QRect frame(QPoint(0, 0), QSize(kWidth, h));
        if (screen) {
            const QRect visible = screen->availableGeometry();
            // The title bar is not known yet: the refit once shown takes it
            // off.
            frame.setHeight(std::min(h, visible.height()));
            frame.moveCenter(visible.center());
            frame.moveTop(std::max(frame.top(), visible.top()));
        }
        setGeometry(frame);
        m_windowPlaced = true;
    } else {
        const QRect room = PanelSizer::room(QRectF(frameGeometry()).center(), {}, PanelSizer::frameOf(*this));
        resize(kWidth, room.isValid() ? std::min(h, room.height()) : h);
    }
    show();
    raise();
    activateWindow();
}

qreal PanelWindow::measure() const
{
    const int natural = m_content->hasHeightForWidth() ? m_content->heightForWidth(kWidth)
                                                       : m_content->sizeHint().height();
    return std::max(natural, m_content->minimumHeight());
}

bool PanelWindow::ownsFocus() const
{
    // Its menus and dialogs are part of the panel: turning to one is no
    // reason to close it.
    return descendsFrom(QApplication::activePopupWidget(), this)
        || descendsFrom(QApplication::activeWindow(), this);
}

void PanelWindow::lostFocus()
{
    Q_EMIT resignedKey();
    // Hidden rather than invisible: hiding the focused panel reports the loss
    // of focus while it is still visible.
    if (m_windowed || isHidden() || ownsFocus())
        return;
    m_closedByFocus.start();
    hide();
}

bool PanelWindow::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest:
        if (m_measures)
            m_sizer->setHeight(measure());
        break;
    case QEvent::WindowActivate:
        Q_EMIT becameKey();
        m_sizer->apply();
        break;
    case QEvent::WindowDeactivate:
        lostFocus();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void PanelWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        Q_EMIT shown();
}

void PanelWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_content->setGeometry(rect());
}

void PanelWindow::keyPressEvent(QKeyEvent *event)
{
    // A pushed screen takes Escape first, to go back.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // The only window is never taken away by a key: it goes to the
        // taskbar, where the user finds it again.
        if (m_windowed)
            showMinimized();
        else
            hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PanelWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Queued: the window is not refitted from inside its own move.
    QMetaObject::invokeMethod(m_sizer, &PanelSizer::apply, Qt::QueuedConnection);
}

} // namespace zephlow
