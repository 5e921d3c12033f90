#include "screens/settings/settings_rows.h"

#include "screens/common/form_kit.h"
#include "store/store.h"
#include "ui/focus_ring.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPointer>
#include <QSet>
#include <QTimer>

namespace zephlow {

namespace {

const char *const kFocusKey = "zephlowFocusKey";
// How long a rebuild waits for an open menu to close: the menu's button is
// among the rows it would delete.
constexpr int kMenuWaitMs = 50;

bool isTabStop(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisibleTo(w->window()) && w->isEnabled();
}

void collect(QWidget *w, QList<QWidget *> &out, QSet<QWidget *> &seen);

void collect(QLayout *layout, QList<QWidget *> &out, QSet<QWidget *> &seen)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *child = item->widget())
            collect(child, out, seen);
        else if (QLayout *inner = item->layout())
            collect(inner, out, seen);
    }
}

// Depth first through the layouts, so in the order the rows show; children
// no layout holds come after those it does.
void collect(QWidget *w, QList<QWidget *> &out, QSet<QWidget *> &seen)
{
    if (seen.contains(w) || w->isWindow())
        return;
    seen.insert(w);
    // A widget that hands its focus on (a scroll area's viewport) is no
    // place of its own.
    if (w->focusPolicy() != Qt::NoFocus && !w->focusProxy())
        out << w;
    if (QLayout *layout = w->layout())
        collect(layout, out, seen);
    for (QObject *child : w->children())
        if (child->isWidgetType())
            collect(static_cast<QWidget *>(child), out, seen);
}

} // namespace

void setFocusKey(QWidget *control, const QString &key)
{
    control->setProperty(kFocusKey, key);
}

QString focusKey(const QWidget *control)
{
    const QString key = control->property(kFocusKey).toString();
    return key.isEmpty() ? control->objectName() : key;
}

QWidget *settingsRow(const QString &title, QWidget *trailing, QWidget *parent)
{
    const SettingsRowStyle st;
    auto *row = new QWidget(parent);
    row->setMinimumHeight(st.minHeight);
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(st.leading, 0, st.trailing, 0);
    box->setSpacing(st.spacing);
    QLabel *label = textLabel(title, st.titleSize, Palette::primary(), QFont::Normal, false, row);
    box->addWidget(label, 0, Qt::AlignVCenter);
    box->addSpacing(st.minimumGap - st.spacing);
    box->addStretch(1);
    if (trailing) {
        trailing->setParent(row);
        box->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    return row;
}

QWidget *settingsNote(const QString &text, int top, int bottom, QWidget *parent)
{
    const SettingsRowStyle st;
    auto *holder = new QWidget(parent);
    auto *box = new QVBoxLayout(holder);
    box->setContentsMargins(st.noteX, top, st.noteX, bottom);
    box->addWidget(textLabel(text, st.noteSize, Palette::faint(), QFont::Normal, true, holder));
    return holder;
}

QWidget *settingsDivider(QWidget *parent)
{
    return new Divider(SettingsRowStyle().dividerInset, parent);
}

SettingsSection::SettingsSection(Store &store, SettingsState &state, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_state(state)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m_style.sectionSpacing);
    m_title
        = textLabel(QString(), m_style.sectionTitleSize, Palette::secondary(), QFont::DemiBold, false, this);
    m_title->setContentsMargins(m_style.sectionTitleInset, 0, 0, 0);
    column->addWidget(m_title);
    m_card = new CardFrame(m_style.cardRadius, this);
    auto *cardBox = new QVBoxLayout(m_card);
    cardBox->setContentsMargins(0, 0, 0, 0);
    cardBox->setSpacing(0);
    column->addWidget(m_card);
}

void SettingsSection::followSettings()
{
    connect(&m_store.settings(), &Settings::changed, this, [this] { requestRebuild(); });
}

void SettingsSection::requestRebuild()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_pending)
            rebuild();
    });
}

void SettingsSection::focusAfterRebuild(const QString &key, bool always)
{
    m_focusWish = FocusWish{key, always};
}

QList<QWidget *> SettingsSection::readingOrder(QWidget *rows)
{
    QList<QWidget *> order;
    QSet<QWidget *> seen;
    if (rows)
        collect(rows, order, seen);
    order.removeOne(rows);
    return order;
}

QList<QWidget *> SettingsSection::tabStops(QWidget *rows)
{
    QList<QWidget *> stops = readingOrder(rows);
    stops.removeIf([](const QWidget *w) { return !isTabStop(w); });
    return stops;
}

void SettingsSection::orderTabs()
{
    // setTabOrder() moves only between widgets that take the focus.
    const Qt::FocusPolicy policy = m_card->focusPolicy();
    m_card->setFocusPolicy(Qt::ClickFocus);
    QWidget *previous = m_card;
    for (QWidget *w : readingOrder(m_rows)) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
    m_card->setFocusPolicy(policy);
}

void SettingsSection::rebuild()
{
    // A menu of the card may be open over the rows; deleting its button
    // would take the menu away under the user.
    if (QApplication::activePopupWidget()) {
        m_pending = true;
        QTimer::singleShot(kMenuWaitMs, this, [this] {
            if (m_pending)
                rebuild();
        });
        return;
    }
    m_pending = false;
    const std::optional<FocusWish> wish = std::exchange(m_focusWish, std::nullopt);
    QVariantList now = model();
    now.prepend(title());
    if (m_shown == now)
        return;
    m_shown = std::move(now);
    m_title->setText(title());

    // Where the focus is in the card, so the new rows give it back to the
    // same control. Hiding the old rows would hand it on to the next
    // control: it waits on the card meanwhile, without a ring.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    const bool inside = focused && (focused == m_card || m_card->isAncestorOf(focused));
    const bool ringed = inside && FocusRing::ringed(focused);
    const bool engaged = inside && FocusRing::engaged(focused);
    QString key = inside ? focusKey(focused) : QString();
    const qsizetype index = inside ? tabStops(m_rows).indexOf(focused) : -1;
    if (wish && (wish->always || inside))
        key = wish->key;
    if (inside)
        m_card->setFocus(Qt::ActiveWindowFocusReason);
    // The old rows may be running the handler that asked for this.
    if (m_rows) {
        m_rows->hide();
        m_rows->deleteLater();
    }
    m_rows = new QWidget(m_card);
    auto *rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    buildRows(rows);
    // A control the user moved shows a value the last model did not hold:
    // the next rebuild must not be skipped.
    const auto forget = [this] { m_shown.reset(); };
    for (MiniSwitch *s : m_rows->findChildren<MiniSwitch *>())
        connect(s, &MiniSwitch::turned, this, forget);
    for (Segmented *s : m_rows->findChildren<Segmented *>())
        connect(s, &Segmented::picked, this, forget);
    for (PopUpButton *p : m_rows->findChildren<PopUpButton *>())
        connect(p, &PopUpButton::picked, this, forget);
    static_cast<QVBoxLayout *>(m_card->layout())->insertWidget(0, m_rows);
    // Shown now rather than on the next turn, so the focus can go in.
    m_rows->show();
    orderTabs();

    if (!inside && !(wish && wish->always))
        return;
    const QList<QWidget *> stops = tabStops(m_rows);
    QWidget *target = nullptr;
    // A control that outlives the rebuild (the open connect form's field).
    if (inside && !wish && focused && m_rows->isAncestorOf(focused))
        target = focused;
    if (!target && !key.isEmpty())
        for (QWidget *w : stops)
            if (focusKey(w) == key) {
                target = w;
                break;
            }
    // Gone: the control now at its place.
    if (!target && inside && index >= 0 && !stops.isEmpty())
        target = stops[std::min(index, stops.size() - 1)];
    if (!target)
        return;
    // Focus for the window's sake shows no ring; the ring comes back only
    // where it was.
    target->setFocus(ringed ? Qt::OtherFocusReason : Qt::ActiveWindowFocusReason);
    if (ringed)
        FocusRing::ring(target);
    else if (engaged)
        FocusRing::engage(target);
}

} // namespace zephlow
