#include "screens/settings/settings_rows.h"

#include "screens/common/form_kit.h"
#include "store/store.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPointer>
#include <QTimer>

namespace zephlow {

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

void SettingsSection::rebuild()
{
    m_pending = false;
    QVariantList now = model();
    now.prepend(title());
    if (m_shown == now)
        return;
    m_shown = std::move(now);
    m_title->setText(title());
    // Hiding the old rows would hand the focus in them on to the next
    // control; it waits on the card, and goes back to a field that
    // survives the rebuild (the open connect form).
    QPointer<QWidget> focused = QApplication::focusWidget();
    if (!m_rows || !m_rows->isAncestorOf(focused))
        focused = nullptr;
    if (focused)
        m_card->setFocus(Qt::OtherFocusReason);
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
    if (focused && m_rows->isAncestorOf(focused))
        focused->setFocus(Qt::OtherFocusReason);
}

} // namespace zephlow
