// The frame of every panel screen: a 400 x 640 area with, on request, the
// main header on top and the tab bar at the bottom, under which the screen's
// content fades out. On a screen with less room it is less tall: the header
// and the tab bar stay whole and the content between them takes what is
// left. And the panel's background behind it all.
#pragma once

#include "ui/main_header.h"
#include "ui/painted_widget.h"
#include "ui/palette.h"
#include "ui/tab_bar.h"

#include <QMargins>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace zephlow {

class ErrorBanner;

// The panel's own colour behind everything it shows. Solid: the desktop has
// no glass for the see-through variant.
class PanelBackground : public PaintedWidget
{
public:
    explicit PanelBackground(QWidget *parent = nullptr);
    static void paint(QPainter &p, const QRectF &r, Scheme scheme);

protected:
    void paint(QPainter &p, const PaintContext &context) override;
};

struct PanelShellStyle {
    QSizeF size{400, 640};
    qreal fade = 14; // the strip above the tab bar where the content fades out
    QMargins notice{16, 10, 16, 4}; // around the notice under the main header
};

class PanelShell : public QWidget
{
    Q_OBJECT

public:
    using Style = PanelShellStyle;

    // tabs: the tab bar's labels. tab: the tab bar shows with this tab
    // selected, and the content fades above it; none shows neither. The
    // shell owns content. actions: the header's, but for opening the
    // settings, which changes with the screen shown.
    PanelShell(QList<TabItem> tabs, std::optional<int> tab, bool mainHeader, QWidget *content,
               MainHeaderActions actions = {}, std::function<void(int)> select = {},
               std::function<void()> openSettings = {}, QWidget *parent = nullptr);

    // What the header and the tab bar's dots show.
    void setHeaderModel(const MainHeaderModel &model);
    void setDots(const TabDots &dots);
    // A notice under the main header, on every screen that shows it, for
    // as long as what it tells lasts; none shows nothing.
    void setNotice(const std::optional<QString> &text);
    // Null while none is shown.
    [[nodiscard]] ErrorBanner *notice() const;

    [[nodiscard]] const std::optional<int> &tab() const { return m_tab; }
    // A new tab slides the bar's highlight over to it.
    void setTab(const std::optional<int> &tab);
    [[nodiscard]] bool showsMainHeader() const { return m_showsHeader; }
    void setMainHeader(bool shown);
    void setSelect(std::function<void(int)> select) { m_select = std::move(select); }
    void setOpenSettings(std::function<void()> openSettings);

    [[nodiscard]] QWidget *content() const { return m_content; }
    // Takes content and deletes the one shown before.
    void setContent(QWidget *content);

    // Null while not shown.
    [[nodiscard]] MainHeader *header() const;
    [[nodiscard]] TabBar *tabBar() const;
    // Where the content is laid out, and the strip of it that fades; the
    // strip is empty without a tab.
    [[nodiscard]] QRect contentArea() const;
    [[nodiscard]] QRectF fadeArea() const;

    // The full 400 x 640, whatever its content would take: the content
    // scrolls inside.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

private:
    class Fade;

    void placeFade();
    void showNotice();
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

    Style m_style;
    MainHeaderModel m_headerModel;
    MainHeaderActions m_actions;
    TabDots m_dots;
    QList<TabItem> m_tabs;
    std::optional<int> m_tab;
    bool m_showsHeader = false;
    std::function<void(int)> m_select;
    QVBoxLayout *m_column = nullptr;
    MainHeader *m_header = nullptr;
    std::optional<QString> m_noticeText;
    QWidget *m_notice = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_content = nullptr;
    Fade *m_fade = nullptr;
    TabBar *m_tabBar = nullptr;
};

} // namespace zephlow
