// Controls of the connect form and the settings cards: hairline dividers,
// cards, push buttons, a spinner, mini switches, segmented pickers and
// pop-up menus. Each paints itself from a style struct and palette roles.
#pragma once

#include "ui/buttons.h"
#include "ui/palette.h"
#include "ui/stamp.h"

#include <QLabel>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

class QMenu;
class QTimer;

namespace zephlow {

// A wrapping, never-cut text in the system font at a size and colour.
[[nodiscard]] QLabel *textLabel(const QString &text, qreal px, const ThemeColor &color,
    QFont::Weight weight = QFont::Normal, bool wraps = false, QWidget *parent = nullptr);

// One line of text cut at its end with "…" to the width it is given; the
// cut is worked out when the width or the text changes, not when painting.
class ElidedLabel : public QWidget {
public:
    ElidedLabel(const QString &text, const QFont &font, const ThemeColor &color, QWidget *parent = nullptr);

    [[nodiscard]] const QString &text() const { return m_text; }
    // The text as shown at the current width.
    [[nodiscard]] const QString &shown() const { return m_shown; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QString m_shown;
    ThemeColor m_color;
};

struct DividerStyle {
    qreal opacity = 0.1;
    qreal width = 1;
};

// A horizontal hairline, inset from the leading edge.
class Divider : public QWidget {
public:
    explicit Divider(qreal inset = 0, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_inset;
    DividerStyle m_style;
};

// The card look behind child widgets.
class CardFrame : public QWidget {
public:
    explicit CardFrame(qreal radius = 16, QWidget *parent = nullptr);

    // The pictures of its fill and hairline it keeps, for tests.
    [[nodiscard]] qsizetype keptPictures() const { return m_pictures.count(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal m_radius;
    // A large card's fill and hairline are translucent shapes too big for
    // the shared stamps; drawn directly, each frame would hand them to the
    // thread pool. Kept while the card shows.
    StampPictures m_pictures;
};

struct PushButtonStyle {
    qreal height = 30;
    qreal radius = 8;
    qreal fontSize = 13;
    qreal symbolSize = 13;
    qreal spacing = 6;
    qreal fillOpacity = 0.07; // bordered: the primary colour at this
    qreal borderOpacity = 0.12;
    qreal pressedDarken = 0.12;
    qreal hoverFill = 0.1;
    qreal disabledOpacity = 0.45;
};

// A full-width button at the large control size: bordered (a quiet fill with
// a hairline) or prominent (filled with the accent colour, white text). A
// busy button shows a spinner before its title.
class PushButton : public KitButton {
    Q_OBJECT

public:
    using Style = PushButtonStyle;
    enum class Kind { bordered, prominent };

    PushButton(const QString &title, Kind kind, const QString &symbol = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setBusy(bool busy);
    [[nodiscard]] bool busy() const { return m_busy; }
    // The spinner's frames are running.
    [[nodiscard]] bool spinning() const;

    QSize sizeHint() const override;
    FocusShape focusShape() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void followSpin();

    Kind m_kind;
    QString m_symbol;
    Style m_style;
    bool m_busy = false;
    qreal m_turn = 0;
    QTimer *m_spin = nullptr;
};

struct MiniSwitchStyle {
    QSizeF size { 26, 15 };
    qreal knobInset = 1.5;
    qreal offOpacity = 0.12;
    qreal knobShadow = 0.25;
};

// A switch of the mini control size. Setting the state from code never
// emits toggled(): only the user's click does, so rebuilding a screen
// never writes a setting.
class MiniSwitch : public KitButton {
    Q_OBJECT

public:
    using Style = MiniSwitchStyle;

    explicit MiniSwitch(bool on = false, QWidget *parent = nullptr);

    [[nodiscard]] bool isOn() const { return m_on; }
    // Shows the state; emits nothing.
    void setOn(bool on);
    QSize sizeHint() const override;
    FocusShape focusShape() const override;

Q_SIGNALS:
    // The user turned the switch.
    void turned(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;

private:
    bool m_on;
    Style m_style;
};

struct SegmentedStyle {
    qreal height = 24;
    qreal radius = 7;
    qreal paddingX = 10;
    qreal fontSize = 12;
    qreal inset = 2;
    qreal trackOpacity = 0.06;
    qreal dividerOpacity = 0.12;
    // The selected segment's thumb, in the selection colour.
    qreal thumbShadowOpacity = 0.12;
    qreal thumbShadowRadius = 1;
    qreal thumbShadowOffset = 0.5;
};

// A segmented picker; the user's pick is reported through picked(), a
// selection from code emits nothing. Tab reaches it with a ring, and the
// arrow keys pick the segment beside the selected one.
class Segmented : public QWidget, public FocusShaped {
    Q_OBJECT

public:
    using Style = SegmentedStyle;

    // stretches: the segments share the whole width; else each takes its text.
    Segmented(const QStringList &titles, int selected, bool stretches, QWidget *parent = nullptr);

    [[nodiscard]] int selected() const { return m_selected; }
    void setSelected(int index);
    [[nodiscard]] QRectF segmentRect(int index) const;
    QSize sizeHint() const override;
    FocusShape focusShape() const override;

Q_SIGNALS:
    void picked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void pick(int index);

    QStringList m_titles;
    int m_selected;
    bool m_stretches;
    Style m_style;
};

struct PopUpStyle {
    qreal height = 22;
    qreal radius = 6;
    qreal paddingX = 8;
    qreal fontSize = 12;
    qreal chevronSize = 10;
    qreal spacing = 4;
    qreal fillOpacity = 0.07;
    qreal borderOpacity = 0.12;
};

// A pop-up menu button of the small control size: shows the chosen entry's
// title and opens a menu of the entries. An entry with an empty title is a
// separator. Only the user's pick emits picked().
class PopUpButton : public KitButton {
    Q_OBJECT

public:
    using Style = PopUpStyle;
    struct Entry {
        QString title;
        QVariant value;
        bool operator==(const Entry &) const = default;
    };

    explicit PopUpButton(QWidget *parent = nullptr);

    // The entries and the chosen value; none of them may match.
    void setEntries(const QList<Entry> &entries, const QVariant &chosen);
    [[nodiscard]] const QList<Entry> &entries() const { return m_entries; }
    [[nodiscard]] const QVariant &chosen() const { return m_chosen; }
    // The title shown: the chosen entry's, else empty.
    [[nodiscard]] QString shownTitle() const;
    // What choosing an entry does, as the menu calls it.
    void choose(const QVariant &value);
    // A new menu of the entries, a checkmark beside the chosen one; choosing an item
    // calls choose().
    [[nodiscard]] QMenu *makeMenu(QWidget *parent);

    QSize sizeHint() const override;
    FocusShape focusShape() const override;

Q_SIGNALS:
    void picked(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openMenu();

    QList<Entry> m_entries;
    QVariant m_chosen;
    Style m_style;
};

} // namespace zephlow
