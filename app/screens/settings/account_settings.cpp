// The accounts card: one row per connected account, and the add row.
#include "panel/open_failure.h"
#include "screens/common/form_kit.h"
#include "screens/settings/connect_form.h"
#include "screens/settings/key_links.h"
#include "screens/settings/settings_sections.h"
#include "screens/settings/settings_texts.h"
#include "store/store.h"
#include "store/store_observer.h"
#include "ui/badges.h"
#include "ui/banners.h"
#include "ui/buttons.h"
#include "ui/focus_ring.h"
#include "ui/fonts.h"
#include "ui/painted_view.h"
#include "ui/shapes.h"
#include "ui/symbols.h"

#include <QBoxLayout>
#include <functional>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>

namespace zephlow {

namespace {

struct AccountRowStyle {
    int leading = 12;
    int trailing = 8;
    int vertical = 8;
    int spacing = 6;
    int headerSpacing = 8;
    qreal dot = 9;
    int nameSpacing = 6;
    qreal nameSize = 12;
    int renameHeight = 24;
    qreal hintSize = 10.5;
    qreal badgeScale = 0.9;
    int menuGap = 6;
    QSize menuFrame { 26, 22 };
    qreal menuSymbol = 12;
    // Equals the dot's 9 plus the header's spacing of 8, so the permission hint starts under the
    // account's name. A change to either needs one here.
    int permissionIndent = 17;
    qreal plusSize = 14;
    int addPadding = 12;
    int addMinHeight = 36;
};

// The mode badge drawn at a fraction of its size about its centre, in the
// room of the whole badge.
class ScaledBadge : public QWidget {
public:
    ScaledBadge(ModeBadge badge, qreal scale, QWidget *parent)
        : QWidget(parent)
        , m_badge(badge)
        , m_scale(scale)
    {
        // The unscaled size, rounded up to whole pixels, so the scale doesn't affect the row's
        // layout and no fraction of the badge is cut off.
        const QSizeF s = m_badge.sizeHint();
        setFixedSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QSizeF s = m_badge.sizeHint();
        // The order matters: with the origin moved to the centre first, scaling shrinks the badge
        // towards it. A badge of 40 × 16 at 0.9 covers 36 × 14.4, leaving 2 at each side and 0.8
        // above and below.
        p.translate(s.width() / 2, s.height() / 2);
        p.scale(m_scale, m_scale);
        m_badge.paint(p, { -s.width() / 2, -s.height() / 2 }, PaintContext::of(this).scheme);
    }

private:
    ModeBadge m_badge;
    qreal m_scale;
};

// The row menu's button: an ellipsis in a 26 × 22 frame.
class MenuGlyph : public KitButton {
public:
    MenuGlyph(QSize frame, qreal symbol, QWidget *parent)
        : KitButton(parent)
        , m_symbol(symbol)
    {
        setFixedSize(frame);
        setMenuByArrows(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Scheme s = scheme();
        // Pressed wins over hover, so the background darkens from 0.07 to 0.12 while the button is
        // held, and is absent otherwise.
        if (state().hover || state().pressed)
            p.fillPath(Shapes::rounded(rect(), 6), Palette::primary().at(s, state().pressed ? 0.12 : 0.07));
        Symbols::draw(p, QStringLiteral("ellipsis"), QRectF(rect()).center(), m_symbol, QFont::DemiBold,
            Palette::secondary().at(s));
    }

private:
    qreal m_symbol;
};

} // namespace

AccountsSection::AccountsSection(Store &store, SettingsState &state, QWidget *parent)
    : SettingsSection(store, state, parent)
{
    // Under the card, whose rows are made anew with every change: the key
    // pages' links of every row say here that no browser opened.
    m_openFailure = new OpenFailure(this);
    m_openFailure->setContentsMargins(12, 0, 12, 0);
    layout()->addWidget(m_openFailure);
    // Engines' missing rights arrive with new data.
    observe(store, this,
        { Store::Field::accounts, Store::Field::lockedAccounts, Store::Field::unremovedKeys,
            Store::Field::unreadSettings, Store::Field::unsavedSettings, Store::Field::data },
        [this] { rebuild(); });
    rebuild();
}

QString AccountsSection::title() const
{
    return SettingsTexts::accountsTitle(m_store.accounts().size());
}

QVariantList AccountsSection::model() const
{
    QVariantList values;
    for (const AccountConfig &account : m_store.accounts()) {
        QStringList missing;
        // The missing permissions are a set, which has no fixed order; walking allCases() instead
        // makes equal sets give equal lists. An account without an engine gets an empty list.
        if (const AccountEngine *engine = m_store.engine(account.id))
            for (const Permission permission : Permissions::allCases())
                if (engine->missing().contains(permission))
                    missing << Permissions::rawValue(permission);
        values << QVariantList { account.id, account.name, account.keyHint, account.livemode, account.color,
            m_store.lockedAccounts().contains(account.id), missing };
    }
    // The rename field keeps its own text while it is shown.
    values << m_state.adding << m_state.renaming.value_or(QString())
           << m_state.confirmRemove.value_or(QString()) << m_store.unremovedKeys()
           << m_store.unreadSettings().value_or(QString()) << m_store.unsavedSettings().value_or(QString());
    return values;
}

// The empty string stands for a separator. accountRow pairs these entries with its actions by
// position, so the order here is part of that pairing.
QStringList AccountsSection::menuItems()
{
    return { QStringLiteral("Rename\u2026"), QStringLiteral("Edit key permissions in Stripe"), QString(),
        QStringLiteral("Remove\u2026") };
}

// Puts the row into its rename form. The current name goes into the state first, because the
// rebuilt row fills its field from there. The state holds one rename at a time, so starting
// another replaces the id and the text of the first. An unknown id changes nothing.
void AccountsSection::startRename(const QString &id)
{
    const std::optional<AccountConfig> account = m_store.account(id);
    if (!account)
        return;
    m_state.newName = account->name;
    m_state.renaming = id;
    // The user asked for the field: what they type goes into it.
    focusAfterRebuild(QStringLiteral("rename:") + id, true);
    requestRebuild();
}

// Reached from the field's submit and from the Save button alike. The text comes from the state,
// which follows the field as it is typed in. With the rename cleared, the row gets its menu button
// back, and the focus goes there, as the field is gone.
void AccountsSection::saveRename(const QString &id)
{
    m_store.renameAccount(id, m_state.newName);
    m_state.renaming.reset();
    focusAfterRebuild(QStringLiteral("rowMenu:") + id);
    requestRebuild();
}

// The first step of a removal, which changes nothing in the store: the row shows Cancel and Remove
// in place of its menu button. The focus goes to Cancel, so a key pressed straight afterwards
// doesn't remove the account. Asking for another account moves the question to that row.
void AccountsSection::askRemove(const QString &id)
{
    m_state.confirmRemove = id;
    focusAfterRebuild(QStringLiteral("cancelRemove:") + id);
    requestRebuild();
}

void AccountsSection::cancelRemove()
{
    // The id has to be read before the reset below, which forgets it; the focus then returns to
    // the menu button the question came from.
    if (m_state.confirmRemove)
        focusAfterRebuild(QStringLiteral("rowMenu:") + *m_state.confirmRemove);
    m_state.confirmRemove.reset();
    requestRebuild();
}

// The second step, from the row's Remove button. No focus is asked for, since the row that held it
// goes with the account.
void AccountsSection::remove(const QString &id)
{
    m_store.removeAccount(id);
    m_state.confirmRemove.reset();
    requestRebuild();
}

// Cancel and the form's own callback both close the form through here. Closing just clears the
// flag; the form itself is dropped when addRow next runs and finds it cleared.
void AccountsSection::setAdding(bool adding)
{
    m_state.adding = adding;
    // Opened, the key field takes the typing; closed, the focus goes back
    // to the row that opened it.
    if (adding)
        focusAfterRebuild(QStringLiteral("connectKey"), true);
    else
        focusAfterRebuild(QStringLiteral("addAccount"));
    requestRebuild();
}

// Fills the card from top to bottom: notices, accounts, then the add row. Each notice brings the
// divider below it, while accounts have dividers between them and one after the last. So three
// accounts make two dividers plus the one above the add row, which is there even with no account.
void AccountsSection::buildRows(QVBoxLayout *rows)
{
    QWidget *parent = rows->parentWidget();
    // Without dismiss, the notice stays as long as what it tells.
    const auto addNotice = [&](const QString &text, std::function<void()> dismiss) {
        auto *notice = new QWidget(parent);
        auto *margins = new QVBoxLayout(notice);
        const AccountRowStyle st;
        margins->setContentsMargins(st.leading, st.vertical, st.trailing, st.vertical);
        std::optional<HintRow::Action> action;
        if (dismiss)
            action = HintRow::Action { tr("OK"), std::move(dismiss) };
        margins->addWidget(new HintRow(QStringLiteral("exclamationmark.triangle"), text, action, notice));
        rows->addWidget(notice);
        rows->addWidget(settingsDivider(parent));
    };
    // Above the rows: that the accounts below, and one added now, are not
    // kept; where the accounts of a settings file that could not be read
    // would be; and where the removed account's row was.
    if (const std::optional<QString> &text = m_store.unsavedSettings())
        addNotice(*text, {});
    if (const std::optional<QString> &text = m_store.unreadSettings())
        addNotice(*text, [this] { m_store.dismissUnreadSettings(); });
    // The text itself tells the store which notice to dismiss. The handler keeps a copy, as the
    // loop's reference is gone by the time of the click.
    for (const QString &text : m_store.unremovedKeys())
        addNotice(text, [this, text] { m_store.dismissUnremovedKey(text); });
    const QList<AccountConfig> &accounts = m_store.accounts();
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        if (i > 0)
            rows->addWidget(settingsDivider(parent));
        rows->addWidget(accountRow(accounts[i], parent));
    }
    rows->addWidget(settingsDivider(parent));
    rows->addWidget(addRow(parent));
}

// Builds one row: a header, then the hints that apply. The header has three forms, chosen from the
// state: the rename field with Save, the name with Cancel and Remove, or the name with the menu
// button. The rename is tested first. The focus keys set here must match the strings that
// startRename, saveRename, askRemove and cancelRemove pass to focusAfterRebuild.
QWidget *AccountsSection::accountRow(const AccountConfig &account, QWidget *parent)
{
    const AccountRowStyle st;
    auto *row = new QWidget(parent);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(st.leading, st.vertical, st.trailing, st.vertical);
    column->setSpacing(st.spacing);

    auto *header = new QHBoxLayout;
    header->setSpacing(st.headerSpacing);
    header->addWidget(
        new PaintedView<AccountDot>(AccountDot { account.color, st.dot }, row), 0, Qt::AlignVCenter);
    // A copy, since the handlers below run long after this call, when the reference into the
    // store's list may no longer hold.
    const QString id = account.id;
    if (m_state.renaming == id) {
        // The kit's field, so it wears the panel's scheme as every field does.
        auto *field = new PlainField(tr("Name"), QString(), row);
        field->setFixedHeight(st.renameHeight);
        // Filled before the signal is connected, so setting the text doesn't write it back. After
        // that each edit lands in the state, from which saveRename takes the name and a rebuilt
        // row refills its field.
        field->setText(m_state.newName);
        connect(field, &PlainField::textChanged, this, [this](const QString &text) { m_state.newName = text; });
        connect(field, &PlainField::submitted, this, [this, id] { saveRename(id); });
        setFocusKey(field->edit(), QStringLiteral("rename:") + id);
        header->addWidget(field, 1);
        auto *save = new TextButton(tr("Save"), Palette::accent(), row);
        setFocusKey(save, QStringLiteral("saveRename:") + id);
        connect(save, &QAbstractButton::clicked, this, [this, id] { saveRename(id); });
        header->addWidget(save);
    } else {
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *nameLine = new QHBoxLayout;
        nameLine->setSpacing(st.nameSpacing);
        // One line, cut at its end when the row is too narrow.
        auto *name = new ElidedLabel(
            account.name, Fonts::system(st.nameSize, QFont::Medium), Palette::primary(), row);
        name->setObjectName(QStringLiteral("accountName"));
        nameLine->addWidget(name, 0);
        nameLine->addWidget(
            new ScaledBadge(ModeBadge { account.livemode ? ModeBadge::Mode::live : ModeBadge::Mode::test },
                st.badgeScale, row));
        // Takes the spare width, so the badge stays beside the name instead of moving to the row's
        // far end.
        nameLine->addStretch(1);
        texts->addLayout(nameLine);
        QLabel *hint = textLabel(account.keyHint, st.hintSize, Palette::faint(), QFont::Normal, false, row);
        hint->setFont(Fonts::monospaced(st.hintSize));
        hint->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        texts->addWidget(hint);
        header->addLayout(texts, 1);
        header->addSpacing(st.menuGap);
        // Cancel and Remove stand in for the menu button while the question is open, so this row's
        // menu can't be opened until it is answered.
        if (m_state.confirmRemove == id) {
            auto *cancel = new TextButton(tr("Cancel"), Palette::secondary(), row);
            connect(cancel, &QAbstractButton::clicked, this, [this] { cancelRemove(); });
            setFocusKey(cancel, QStringLiteral("cancelRemove:") + id);
            auto *removeButton = new TextButton(tr("Remove"), Palette::red(), row);
            setFocusKey(removeButton, QStringLiteral("remove:") + id);
            connect(removeButton, &QAbstractButton::clicked, this, [this, id] { remove(id); });
            header->addWidget(cancel);
            header->addWidget(removeButton);
        } else {
            auto *menuButton = new MenuGlyph(st.menuFrame, st.menuSymbol, row);
            menuButton->setObjectName(QStringLiteral("rowMenu"));
            setFocusKey(menuButton, QStringLiteral("rowMenu:") + id);
            connect(menuButton, &QAbstractButton::clicked, this, [this, id, menuButton] {
                QMenu menu(menuButton);
                const QStringList items = menuItems();
                // Paired by index with menuItems(): 0 renames, 1 opens the keys page, 2 is the
                // separator, whose empty function isn't connected, and 3 asks about the removal.
                // An entry added to one list needs its place in the other.
                const std::function<void()> actions[]
                    = { [this, id] { startRename(id); }, [this] { openKeysPage(); }, {}, [this, id] { askRemove(id); } };
                for (qsizetype i = 0; i < items.size(); ++i) {
                    if (items[i].isEmpty())
                        menu.addSeparator();
                    else
                        connect(menu.addAction(items[i]), &QAction::triggered, this, actions[i]);
                }
                // Opens at the button's lower left corner, 22 below its top with the present
                // frame. The menu is a local, so it is gone once this handler returns.
                FocusRing::exec(menu, menuButton, menuButton->mapToGlobal(QPoint(0, menuButton->height())));
            });
            header->addWidget(menuButton, 0, Qt::AlignVCenter);
        }
    }
    column->addLayout(header);

    // Two causes share this hint and its remedy: the keyring's item was read but is no usable key,
    // or it couldn't be read. The second test is made inside the first, so an account that isn't
    // locked shows neither sentence.
    if (m_store.lockedAccounts().contains(id))
        column->addWidget(new HintRow(QStringLiteral("lock"),
            m_store.unusableKeys().contains(id)
                ? tr("The keyring's item for this key isn't a usable Stripe key. Remove the account and add "
                     "the key again.")
                : tr("Zephlow couldn't read this key from the keyring. Remove the account and add "
                     "the key again."),
            std::nullopt, row));
    // An account without an engine counts as one with nothing missing. The sentence decides
    // whether there is a hint: when it is empty, no indent or row is added.
    const AccountEngine *engine = m_store.engine(id);
    if (const QString sentence
        = SettingsTexts::permissionSentence(engine ? engine->missing() : QSet<Permission>());
        !sentence.isEmpty()) {
        auto *indent = new QHBoxLayout;
        indent->setContentsMargins(st.permissionIndent, 0, 0, 0);
        indent->addWidget(new HintRow(
            QStringLiteral("info.circle"), sentence, HintRow::Action { tr("Open"), [this] { openKeysPage(); } }, row));
        column->addLayout(indent);
    }
    return row;
}

// Gives either the open form under its heading or the button that opens it, depending on the
// adding flag, and keeps m_form in step with that choice: made on first need, carried over while
// adding lasts, dropped afterwards.
QWidget *AccountsSection::addRow(QWidget *parent)
{
    const AccountRowStyle st;
    // The open form survives rebuilds of the account rows, so what is typed
    // into it stays.
    if (m_state.adding) {
        auto *open = new QWidget(parent);
        auto *column = new QVBoxLayout(open);
        column->setContentsMargins(st.addPadding, st.addPadding, st.addPadding, st.addPadding);
        column->setSpacing(8);
        auto *header = new QHBoxLayout;
        header->addWidget(
            textLabel(tr("Add an account"), 12, Palette::primary(), QFont::DemiBold, false, open));
        header->addStretch(1);
        auto *cancel = new TextButton(tr("Cancel"), Palette::secondary(), open);
        connect(cancel, &QAbstractButton::clicked, this, [this] { setAdding(false); });
        setFocusKey(cancel, QStringLiteral("cancelAdding"));
        header->addWidget(cancel);
        column->addLayout(header);
        // Made once per opening, not once per rebuild. The callback closes the row through
        // setAdding, and the focus key is the one setAdding asks for on opening; it needs setting
        // just once, as the field lives as long as the form.
        if (!m_form) {
            m_form = new ConnectForm(m_store, [this] { setAdding(false); });
            setFocusKey(m_form->keyField()->edit(), QStringLiteral("connectKey"));
        }
        // Moves the form out of the row built before. Qt deletes children with their parent, so
        // this has to happen before that older row is destroyed.
        m_form->setParent(open);
        column->addWidget(m_form);
        // Qt hides a widget when its parent changes, so without this a carried-over form would
        // stay invisible.
        m_form->show();
        return open;
    }
    // Closing can start in the form's own callback, so it is deleted later, from the event loop,
    // and not while its code may still be running. It is hidden at once, as it lives on until
    // then. With the pointer cleared, the next opening starts with a new, empty form.
    if (m_form) {
        m_form->hide();
        m_form->deleteLater();
        m_form = nullptr;
    }
    auto *button = new RowButton(parent);
    button->setObjectName(QStringLiteral("addAccount"));
    button->setMinimumHeight(st.addMinHeight);
    auto *label = new QHBoxLayout(button);
    label->setContentsMargins(st.addPadding, 0, st.addPadding, 0);
    label->setSpacing(8);
    label->addWidget(new SymbolLabel(
        QStringLiteral("plus.circle.fill"), st.plusSize, Palette::accent(), 0, QFont::Normal, button));
    QLabel *title
        = textLabel(tr("Add another Stripe account"), 12, Palette::primary(), QFont::Normal, false, button);
    // Inside a button a label would take the button's text colour.
    title->setForegroundRole(QPalette::WindowText);
    label->addWidget(title);
    // Keeps the symbol and the title together at the left of the full-width button.
    label->addStretch(1);
    connect(button, &QAbstractButton::clicked, this, [this] { setAdding(true); });
    return button;
}

// Shared by the row menus and the permission hints. It takes no account id: each row leads to the
// same address, and a failure shows in the one notice under the card, which outlasts the rows.
void AccountsSection::openKeysPage()
{
    OpenFailure::open(m_openFailure, KeyLinks::keysURL());
}

} // namespace zephlow
