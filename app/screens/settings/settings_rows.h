// The pieces every settings card is built from: the titled card, the row
// with a title and a trailing control, dividers, notes, and the state the
// sections share with the screen.
#pragma once

#include "ui/kept_focus.h"
#include "ui/palette.h"

#include <QString>
#include <QVariantList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace zephlow {

class Store;

struct SettingsRowStyle {
    int leading = 12;
    int trailing = 8;
    int spacing = 8;
    int minimumGap = 8;
    int minHeight = 36;
    qreal titleSize = 12;
    qreal noteSize = 10.5;
    int noteX = 12;
    int dividerInset = 12;
    qreal sectionTitleSize = 11;
    int sectionTitleInset = 4;
    int sectionSpacing = 6;
    qreal cardRadius = 16;
};

// What the screen keeps while it is shown; each section reads and writes
// its part.
struct SettingsState {
    bool adding = false;
    std::optional<QString> renaming;
    QString newName;
    std::optional<QString> confirmRemove;
    bool launchAtLogin = false;
    std::optional<QString> loginError;
    bool notificationsAllowed = true;
};

// A row: the title at the leading edge and the control at the trailing one.
[[nodiscard]] QWidget *settingsRow(const QString &title, QWidget *trailing, QWidget *parent);
// A faint, wrapping note inset 12 on both sides.
[[nodiscard]] QWidget *settingsNote(const QString &text, int top, int bottom, QWidget *parent);
[[nodiscard]] QWidget *settingsDivider(QWidget *parent);

// One card of the screen: its title above the card that holds the rows. The
// rows are rebuilt from the store and the state whenever either changes,
// one turn of the event loop later.
class SettingsSection : public QWidget {
public:
    SettingsSection(Store &store, SettingsState &state, QWidget *parent = nullptr);

    [[nodiscard]] QLabel *titleLabel() const { return m_title; }
    [[nodiscard]] QWidget *card() const { return m_card; }
    // Rebuilds on the next turn; many asks make one rebuild.
    void requestRebuild();
    // Rebuilds now when what the rows show changed. The focus stays on the
    // control it was on, found again by its key in the new rows, ringed as
    // it was; focus outside the card is left alone.
    void rebuild();

protected:
    // The card's rows, freshly made into the given layout.
    virtual void buildRows(QVBoxLayout *rows) = 0;
    // Everything the rows show, as plain values: the rows are made anew only
    // when it changes, so a store that publishes often costs nothing here.
    [[nodiscard]] virtual QVariantList model() const = 0;
    // The section's title for the current state.
    [[nodiscard]] virtual QString title() const = 0;
    // Settings written elsewhere show here too.
    void followSettings();
    // The control the next rebuild gives the focus to: always when the user
    // asked for it (a field to type into), else only while the focus is in
    // the card.
    void focusAfterRebuild(const QString &key, bool always = false);

    Store &m_store;
    SettingsState &m_state;
    SettingsRowStyle m_style;

private:
    struct FocusWish {
        QString key;
        bool always = false;
    };
    // Puts the rows' controls right after the card in the window's Tab
    // order: widgets made later would otherwise come after the whole screen.
    void orderTabs();

    QLabel *m_title = nullptr;
    QWidget *m_card = nullptr;
    QWidget *m_rows = nullptr;
    bool m_pending = false;
    std::optional<QVariantList> m_shown;
    std::optional<FocusWish> m_focusWish;
};

} // namespace zephlow
