#include "devmodes/snapshot_render.h"

#include "panel/chrome.h"
#include "panel/screen_table.h"
#include "store/store.h"
#include "ui/appearance.h"
#include "ui/panel_shell.h"
#include "ui/render_image.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace zephlow {

namespace {

void turn(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// The widget at the panel's width and the height it asks for there.
void fit(QWidget &root, int width)
{
    if (QLayout *layout = root.layout())
        layout->activate();
    const int height = root.hasHeightForWidth() ? root.heightForWidth(width) : root.sizeHint().height();
    root.resize(width, std::max(1, height));
}

// A few turns of the event loop, so coalesced rebuilds, queued work and
// layout changes land before the picture; the size follows each turn.
void settle(QWidget &root, const SnapshotRender::Style &st)
{
    for (int i = 0; i < st.settleTurns; ++i) {
        fit(root, st.width);
        turn(st.turn);
    }
    fit(root, st.width);
}

QWidget *content(
    const ScreenTable &table, const SnapshotShot &shot, Store &store, const SnapshotRender::Extras &extras)
{
    const ScreenRow &row = table.row(shot.kind);
    if (!row.make)
        return nullptr;
    const ScreenContext context { store, [](const Route &) {}, [] {}, Route { shot.kind, {} } };
    // Screens a picture wants otherwise than the panel shows them (loaded at
    // once, unscrolled) have a picture variant.
    if (row.picture)
        return row.picture(PictureContext { context, extras.story ? &*extras.story : nullptr, extras.detail });
    return row.make(context);
}

} // namespace

std::unique_ptr<QWidget> SnapshotRender::build(
    const ScreenTable &table, const SnapshotShot &shot, Store &store, const Extras &extras, Scheme scheme)
{
    QWidget *screen = content(table, shot, store, extras);
    if (!screen)
        return nullptr;
    auto root = std::make_unique<PanelBackground>();
    auto *column = new QVBoxLayout(root.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (shot.tab) {
        const ScreenChrome &chrome = table.row(shot.kind).chrome;
        auto *shell = new PanelShell(Chrome::tabs(), Chrome::index(*shot.tab), chrome.mainHeader, screen,
            Chrome::actions(store), {}, {}, root.get());
        Chrome::bind(*shell, store);
        column->addWidget(shell);
    } else {
        screen->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        column->addWidget(screen);
    }
    PaintContext::force(root.get(), scheme);
    return root;
}

QImage SnapshotRender::offscreen(QWidget &root, Scheme scheme, const Style &st)
{
    // Laid out and shown as a window that never reaches a screen.
    root.setAttribute(Qt::WA_DontShowOnScreen);
    root.show();
    settle(root, st);
    QImage image = renderToImage(root, PaintContext { scheme, st.pixelRatio }, Palette::panel().at(scheme));
    root.hide();
    return image;
}

QImage SnapshotRender::live(QWidget &root, const Style &st)
{
    // Placed where it is put and over the other windows, without a frame.
    root.setWindowFlags(
        Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint);
    root.setAttribute(Qt::WA_ShowWithoutActivating);
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : st.noScreen;
    const QPoint at = area.topLeft() + st.liveOffset;
    root.move(at);
    fit(root, st.width);
    root.show();
    root.raise();
    settle(root, st);
    turn(st.onScreen);
    if (!screen)
        return {};

    // A window taller than the screen is photographed in bands, moved up
    // for each, since the display holds only what is on screen.
    const int band = std::max(1, area.bottom() + 1 - at.y());
    QImage whole;
    QPainter p;
    for (int top = 0; top < root.height(); top += band) {
        if (top > 0) {
            root.move(at.x(), at.y() - top);
            turn(st.turn);
        }
        const QImage part
            = screen->grabWindow(root.winId(), 0, top, root.width(), std::min(band, root.height() - top))
                  .toImage();
        if (part.isNull())
            return {};
        if (whole.isNull()) {
            const qreal ratio = part.devicePixelRatio();
            whole = QImage(QSize(qRound(root.width() * ratio), qRound(root.height() * ratio)), part.format());
            whole.setDevicePixelRatio(ratio);
            whole.fill(Qt::black);
            p.begin(&whole);
        }
        p.drawImage(QPointF(0, top), part);
    }
    p.end();
    root.hide();
    return whole;
}

} // namespace zephlow
