#include "screens/settings/settings_rows.h"

#include "screens/common/form_kit.h"
#include "store/store.h"
#include "ui/kept_focus.h"

#include <QApplication>
#include <QBoxLayout>
#include <QTimer>

namespace zephlow {

namespace {

// How long a rebuild waits for an open menu to close: the menu's button is
// among the rows it would delete.
constexpr int kMenuWaitMs = 50;

} // namespace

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

void SettingsSection::orderTabs()
{
    // setTabOrder() moves only between widgets that take the focus.
    const Qt::FocusPolicy policy = m_card->focusPolicy();
    m_card->setFocusPolicy(Qt::ClickFocus);
    QWidget *previous = m_card;
    for (QWidget *w : KeptFocus::readingOrder(m_rows)) {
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
    // same control.
    KeptFocus kept(m_card);
    if (wish && (wish->always || kept.inside()))
        kept.setKey(wish->key);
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

    kept.restore(wish && wish->always);
}

} // namespace zephlow
