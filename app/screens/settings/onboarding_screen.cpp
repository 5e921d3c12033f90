/*
 * Stacks the first-run screen from top to bottom: header, notices, connect form, divider and
 * footer. The notices are the only part remade later: showNotices() fills them during construction
 * and again whenever one of three store fields changes. The form is given the store to work on,
 * and the Quit button hands it to quitFrom(). Everything depends on the store outliving the
 * screen, since the handlers hold a reference to it.
 */
#include "screens/settings/onboarding_screen.h"

#include "panel/screen_table.h"
#include "screens/common/form_kit.h"
#include "screens/settings/connect_form.h"
#include "screens/settings/quit.h"
#include "store/store.h"
#include "store/store_observer.h"
#include "ui/badges.h"
#include "ui/banners.h"
#include "ui/painted_view.h"

#include <QBoxLayout>
#include <QLineEdit>

namespace zephlow {

OnboardingScreen::OnboardingScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
{
    const Style st;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QVBoxLayout;
    header->setContentsMargins(st.sideX, st.top, st.sideX, 0);
    header->setSpacing(st.headerSpacing);
    auto *mark = new PaintedView<AppMark>(AppMark { st.markSize }, this);
    // The extra layout exists only for its bottom margin: 4 below the mark plus the header's
    // spacing of 10 puts the title 14 under it.
    auto *markHolder = new QVBoxLayout;
    markHolder->setContentsMargins(0, 0, 0, st.markBottom);
    markHolder->addWidget(mark, 0, Qt::AlignHCenter);
    header->addLayout(markHolder);
    QLabel *title
        = textLabel(tr("Connect Stripe"), st.titleSize, Palette::primary(), QFont::DemiBold, false, this);
    header->addWidget(title, 0, Qt::AlignHCenter);
    QLabel *intro
        = textLabel(tr("See today's sales in your system tray and get a heads-up when customers subscribe, "
                       "upgrade or leave."),
            st.introSize, Palette::secondary(), QFont::Normal, true, this);
    intro->setAlignment(Qt::AlignHCenter);
    header->addWidget(intro);
    column->addLayout(header);

    m_notices = new QWidget(this);
    auto *noticeBox = new QVBoxLayout(m_notices);
    noticeBox->setContentsMargins(st.formX, st.formTop, st.formX, 0);
    noticeBox->setSpacing(st.noticeSpacing);
    column->addWidget(m_notices);
    // Called only now because showNotices() adds to the layout of m_notices, which must already be
    // set.
    showNotices(context.store);
    // The capture binds to the store itself, not to the context, which need not outlive the
    // constructor.
    observe(context.store, this,
        { Store::Field::unremovedKeys, Store::Field::unreadSettings, Store::Field::unsavedSettings },
        [this, &store = context.store] { showNotices(store); });

    // The panel leaves this screen by itself once the store holds an account.
    m_form = new ConnectForm(context.store, {}, this);
    // The panel opens on the key field: a paste lands there.
    FocusRing::setOpening(this, m_form->keyField()->edit());
    auto *formBox = new QVBoxLayout;
    formBox->setContentsMargins(st.formX, st.formTop, st.formX, 0);
    formBox->addWidget(m_form);
    column->addLayout(formBox);

    column->addSpacing(st.dividerTop);
    column->addWidget(new Divider(0, this));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(st.footerX, st.footerY, st.footerX, st.footerY);
    footer->addStretch(1);
    m_quit = new TextButton(tr("Quit"), Palette::secondary(), this);
    Store &store = context.store;
    connect(
        m_quit, &QAbstractButton::clicked, this, [&store] { quitFrom(store, QStringLiteral("onboarding")); });
    footer->addWidget(m_quit);
    column->addLayout(footer);
}

// Wrapped text needs more height the narrower it gets, so the height is worked out for the width
// the screen has now. At zero width the plain hint's width is used instead.
QSize OnboardingScreen::sizeHint() const
{
    const QSize hint = QWidget::sizeHint();
    return { hint.width(), heightForWidth(width() > 0 ? width() : hint.width()) };
}

void OnboardingScreen::showNotices(Store &store)
{
    // The old rows may be running the press that dismissed one of them.
    for (QWidget *row : m_notices->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Deletion waits for the event loop; hiding takes the old rows out of the layout at once,
        // so they never show beside the new ones.
        row->hide();
        row->deleteLater();
    }
    // Settings that cannot be saved lose the account about to be connected:
    // said first, for as long as it lasts.
    if (const std::optional<QString> &text = store.unsavedSettings())
        m_notices->layout()->addWidget(new HintRow(QStringLiteral("exclamationmark.triangle"), *text, {}, m_notices));
    // A settings file that could not be read is why the accounts are not
    // here.
    if (const std::optional<QString> &text = store.unreadSettings())
        m_notices->layout()->addWidget(new HintRow(QStringLiteral("exclamationmark.triangle"), *text,
            HintRow::Action { tr("OK"), [&store] { store.dismissUnreadSettings(); } }, m_notices));
    // Each handler keeps its own copy of the text, which is also what tells the store which notice
    // to dismiss.
    for (const QString &text : store.unremovedKeys())
        m_notices->layout()->addWidget(new HintRow(QStringLiteral("exclamationmark.triangle"), text,
            HintRow::Action { tr("OK"), [&store, text] { store.dismissUnremovedKey(text); } }, m_notices));
    // With no notice the whole box is hidden, so its top margin of 20 takes no room above the
    // form.
    m_notices->setVisible(
        store.unsavedSettings() || store.unreadSettings() || !store.unremovedKeys().isEmpty());
}

} // namespace zephlow
