#include "ui/panel_shell.h"

#include "ui/appearance.h"
#include "ui/banners.h"
#include "ui/focus_ring.h"
#include "ui/paint_context.h"
#include "ui/main_header.h"
#include "ui/tab_bar.h"

#include <QApplication>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace zephlow {

// PanelBackground

PanelBackground::PanelBackground(QWidget *parent)
    : PaintedWidget(parent)
{
}

void PanelBackground::paint(QPainter &p, const QRectF &r, Scheme scheme)
{
    p.fillRect(r, Palette::panel().at(scheme));
}

void PanelBackground::paint(QPainter &p, const PaintContext &context)
{
    paint(p, rect(), context.scheme);
}

// PanelShell

// The content's bottom strip covered by the panel colour, from clear to
// opaque. Over the solid panel background that is exactly the content
// fading out to transparent, and it works for any content widget.
class PanelShell::Fade : public PaintedWidget
{
public:
    explicit Fade(QWidget *parent)
        : PaintedWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paint(QPainter &p, const PaintContext &context) override
    {
        const QColor panel = context.color(Palette::panel());
        QColor clear = panel;
        clear.setAlpha(0);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, clear);
        g.setColorAt(1, panel);
        p.fillRect(rect(), g);
    }
};

PanelShell::PanelShell(QList<TabItem> tabs, std::optional<int> tab, bool mainHeader, QWidget *content,
                       MainHeaderActions actions, std::function<void(int)> select, std::function<void()> openSettings,
                       QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_tabs(std::move(tabs))
    , m_select(std::move(select))
{
    m_actions.openSettings = std::move(openSettings);
    const QSize size = QSizeF(m_style.size).toSize();
    setFixedWidth(size.width());
    setMaximumHeight(size.height());
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_body = new QWidget(this);
    // Whatever the content would like, the body gives way first: the header
    // and the tab bar stay whole in a shorter shell, and the screen scrolls.
    m_body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    m_body->installEventFilter(this);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    // A content that stops short of the full height sits at the top.
    bodyLayout->addStretch(0);
    m_fade = new Fade(m_body);
    m_column->addWidget(m_body, 1);

    setContent(content);
    setMainHeader(mainHeader);
    setTab(tab);
}

void PanelShell::setHeaderModel(const MainHeaderModel &model)
{
    m_headerModel = model;
    if (m_header)
        m_header->setModel(model);
}

void PanelShell::setDots(const TabDots &dots)
{
    m_dots = dots;
    if (m_tabBar)
        m_tabBar->setDots(dots);
}

void PanelShell::setNotice(const std::optional<QString> &text)
{
    if (text == m_noticeText)
        return;
    m_noticeText = text;
    if (m_notice) {
        m_column->removeWidget(m_notice);
        m_notice->hide();
        m_notice->deleteLater();
        m_notice = nullptr;
    }
    if (text) {
        m_notice = new QWidget(this);
        auto *margins = new QVBoxLayout(m_notice);
        margins->setContentsMargins(m_style.notice);
        margins->addWidget(new ErrorBanner(*text, {}, m_notice));
        // Between the header and the content.
        m_column->insertWidget(m_column->indexOf(m_body), m_notice);
    }
    showNotice();
}

ErrorBanner *PanelShell::notice() const
{
    return m_notice && m_notice->isVisibleTo(this) ? m_notice->findChild<ErrorBanner *>() : nullptr;
}

void PanelShell::showNotice()
{
    if (m_notice)
        m_notice->setVisible(m_showsHeader);
}

void PanelShell::setTab(const std::optional<int> &tab)
{
    if (tab && !m_tabBar) {
        m_tabBar = new TabBar(m_tabs, *tab, [this](int picked) {
            if (m_select)
                m_select(picked);
        }, this);
        m_column->addWidget(m_tabBar);
        m_tabBar->setDots(m_dots);
    }
    m_tab = tab;
    if (m_tabBar) {
        if (tab)
            m_tabBar->setSelected(*tab);
        m_tabBar->setVisible(bool(tab));
    }
    placeFade();
}

void PanelShell::setMainHeader(bool shown)
{
    m_showsHeader = shown;
    if (shown && !m_header) {
        m_header = new MainHeader(m_headerModel, m_actions, this);
        m_column->insertWidget(0, m_header);
    }
    if (m_header)
        m_header->setVisible(shown);
    showNotice();
}

void PanelShell::setOpenSettings(std::function<void()> openSettings)
{
    m_actions.openSettings = std::move(openSettings);
    if (m_header)
        m_header->setOpenSettings(m_actions.openSettings);
}

void PanelShell::setContent(QWidget *content)
{
    if (content == m_content)
        return;
    if (m_content) {
        // Deleted later: the change may start inside one of its own handlers
        // (a back button).
        m_body->layout()->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    if (m_content) {
        m_content->setParent(m_body);
        m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        static_cast<QVBoxLayout *>(m_body->layout())->insertWidget(0, m_content, 1);
        m_content->show();
    }
    m_fade->raise();
}

QSize PanelShell::sizeHint() const
{
    return QSizeF(m_style.size).toSize();
}

MainHeader *PanelShell::header() const
{
    return m_showsHeader ? m_header : nullptr;
}

TabBar *PanelShell::tabBar() const
{
    return m_tab ? m_tabBar : nullptr;
}

QRect PanelShell::contentArea() const
{
    return m_body->geometry();
}

QRectF PanelShell::fadeArea() const
{
    if (!m_tab)
        return {};
    return QRectF(m_fade->geometry()).translated(m_body->pos());
}

void PanelShell::placeFade()
{
    const int strip = int(std::ceil(m_style.fade));
    m_fade->setGeometry(0, m_body->height() - strip, m_body->width(), strip);
    m_fade->setVisible(bool(m_tab));
    m_fade->raise();
}

bool PanelShell::focusNextPrevChild(bool next)
{
    // Tab reads the panel from top to bottom, the header, the content, the
    // tab bar, and each of them as it reads on screen, whatever order they
    // were made in: a screen made afresh would otherwise come after the tab
    // bar, the header's account menu, made when a second account comes,
    // after its buttons, and a row made anew after the rows below it.
    QList<QWidget *> order;
    for (QWidget *part : {static_cast<QWidget *>(header()), m_content, static_cast<QWidget *>(tabBar())})
        if (part && part->isVisible())
            order += FocusPlace::stops(part);
    const qsizetype at = order.indexOf(QApplication::focusWidget());
    if (at < 0)
        return QWidget::focusNextPrevChild(next);
    const qsizetype count = order.size();
    order[(at + (next ? 1 : count - 1)) % count]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool PanelShell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_body && event->type() == QEvent::Resize)
        placeFade();
    return QWidget::eventFilter(watched, event);
}

} // namespace zephlow
