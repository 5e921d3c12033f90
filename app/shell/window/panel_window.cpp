#include "shell/window/panel_window.h"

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

QRectF pointAnchor(QPoint point)
{
    return {QPointF(point), QSizeF(0, 0)};
}

std::optional<QRectF> givenAnchor(std::optional<QPoint> activationPoint, std::optional<QRect> trayGeometry)
{
    if (activationPoint)
        return pointAnchor(*activationPoint);
    if (trayGeometry && !trayGeometry->isEmpty())
        return QRectF(*trayGeometry);
    return std::nullopt;
}

bool descendsFrom(const QWidget *widget, const QWidget *ancestor)
{
    for (; widget; widget = widget->parentWidget()) {
        if (widget == ancestor)
            return true;
    }
    return false;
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
    m_trayPlace = givenAnchor(activationPoint, trayGeometry).value_or(pointAnchor(QCursor::pos()));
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
    open(givenAnchor(activationPoint, trayGeometry).value_or(m_trayPlace.value_or(pointAnchor(QCursor::pos()))));
}

int PanelWindow::openingHeight()
{
    Q_EMIT aboutToOpen();
    if (m_measures)
        m_sizer->setHeight(measure());
    const qreal target = m_sizer->target();
    return target > 1 ? int(std::round(target)) : std::max(height(), 1);
}

void PanelWindow::open(const QRectF &anchor)
{
    const int h = openingHeight();

    const QScreen *screen = QGuiApplication::screenAt(anchor.center().toPoint());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), QSize(kWidth, h));
    const PanelPlacement placement = PanelPlacement::place(QSize(kWidth, h), anchor, visible);
    m_sizer->setAnchor(anchor, placement.edge);
    setGeometry(placement.frame);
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
            frame.moveCenter(visible.center());
            frame.moveTop(std::max(frame.top(), visible.top()));
        }
        setGeometry(frame);
        m_windowPlaced = true;
    } else {
        resize(kWidth, h);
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
