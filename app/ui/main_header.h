// The top bar of the four tab screens: the app's mark, the account name or
// the account menu, the key mode of the selected accounts, how fresh the
// data are, and the round refresh and settings buttons on glass.
#pragma once

#include "ui/account_menu.h"
#include "ui/badges.h"
#include "ui/painted_widget.h"
#include "ui/buttons.h"
#include "ui/painted_view.h"
#include "ui/surfaces.h"
#include "ui/text.h"

#include <QDateTime>
#include <QList>
#include <QMarginsF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace zephlow {

class AccountMenu;
class RefreshGlyph;

// What the header shows.
struct MainHeaderModel {
    AccountMenuModel accounts;
    // The key mode of the selected accounts.
    ModeBadge::Mode mode = ModeBadge::Mode::live;
    bool refreshing = false;
    std::optional<QDateTime> lastUpdated;

    bool operator==(const MainHeaderModel &) const = default;
};

// What the header's controls do.
struct MainHeaderActions {
    std::function<void()> refresh;
    std::function<void()> openSettings;
    AccountMenu::Select select;
    // The current time, for the status and the glyph's phase.
    std::function<QDateTime()> now;
};

struct MainHeaderStyle {
    QMarginsF margins{12, 12, 12, 8};
    qreal spacing = 6;
    qreal markSize = 13;
    qreal markLeading = 4; // before the mark, inside the margin
    qreal minimumGap = 4; // least room before the status text
    IconButtonStyle button{28};
    qreal groupPadding = 2; // between the buttons and their glass capsule
    GlassSurfaceStyle glass;
    int statusIntervalMs = 15000;
};

class MainHeader : public PaintedWidget
{
    Q_OBJECT

public:
    using Style = MainHeaderStyle;

    MainHeader(MainHeaderModel model, MainHeaderActions actions, QWidget *parent = nullptr);

    [[nodiscard]] const MainHeaderModel &model() const { return m_model; }
    void setModel(MainHeaderModel model);
    void setOpenSettings(std::function<void()> openSettings) { m_actions.openSettings = std::move(openSettings); }

    // Live when no key is a test key (also for none), test when all are,
    // mixed otherwise.
    [[nodiscard]] static ModeBadge::Mode mode(const QList<bool> &livemodes);
    // "Syncing", nothing, "now" or how long ago the data were updated.
    [[nodiscard]] static QString statusText(bool refreshing, const std::optional<QDateTime> &lastUpdated,
                                            const QDateTime &now);
    [[nodiscard]] static QString refreshTooltip(const std::optional<QDateTime> &lastUpdated, const QDateTime &now);

    // The plain title while fewer than two accounts exist, else the menu;
    // the other is null.
    [[nodiscard]] QWidget *titleText() const;
    [[nodiscard]] AccountMenu *accountMenu() const { return m_menu; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] const ModeBadge &badge() const { return m_badge->mark(); }
    // The status text; it shows only where the title keeps its whole width
    // beside it (statusLabel() is then visible).
    [[nodiscard]] QString status() const;
    [[nodiscard]] TextLine *statusLabel() const { return m_status; }
    [[nodiscard]] IconButton *refreshButton() const { return m_refresh; }
    [[nodiscard]] IconButton *settingsButton() const { return m_settings; }
    [[nodiscard]] RefreshGlyph *refreshGlyph() const { return m_glyph; }
    // The glass capsule around the two buttons.
    [[nodiscard]] QRectF buttonCapsule() const;
    // Where the app's mark is drawn.
    [[nodiscard]] QRect markArea() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paint(QPainter &p, const PaintContext &context) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(); // everything the model decides
    void followTitle();
    void followStatus();
    // Shows the status only where the title keeps its whole width.
    void fitStatus();

    MainHeaderModel m_model;
    MainHeaderActions m_actions;
    Style m_style;
    QHBoxLayout *m_row = nullptr;
    QWidget *m_mark = nullptr;
    TextLine *m_title = nullptr;
    AccountMenu *m_menu = nullptr;
    PaintedView<ModeBadge> *m_badge = nullptr;
    TextLine *m_status = nullptr;
    QWidget *m_buttons = nullptr;
    IconButton *m_refresh = nullptr;
    IconButton *m_settings = nullptr;
    RefreshGlyph *m_glyph = nullptr;
    // The status timeline: every 15 s from when the header was last shown;
    // the status is measured against its latest entry.
    QTimer m_timeline;
    QDateTime m_timelineDate;
};

} // namespace zephlow
