/*
 * Shows the selected account's name as a small button and opens a menu for choosing another. A new
 * model passes through follow(), which works out the title, its length cut, its widths and the
 * dot. fit() then turns these into the text and width for the label's current size, and painting
 * and chevronArea() only read the result, so fit() has to run after a change of title or width.
 * Clicking builds a fresh menu from the model. Choosing an item calls the callback and leaves the
 * model as it is, so the label changes only when setModel() is called.
 */
#include "ui/account_menu.h"

#include "core/bidi_text.h"
#include "ui/appearance.h"
#include "ui/paint_context.h"
#include "ui/elided_text.h"
#include "ui/fonts.h"
#include "ui/shapes.h"
#include "ui/symbols.h"
#include "ui/text.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace zephlow {

namespace {

// A title of 22 characters stays whole, since 21 and an ellipsis would be no shorter. At 23 the
// cut saves one.
constexpr int kCutFrom = 23;
constexpr int kKept = 21;
// The size of the filled circle a menu's symbol draws.
constexpr qreal kMenuDotSize = 10;

const QString kAllAccounts = QStringLiteral("All accounts");
const QString kChevron = QStringLiteral("chevron.up.chevron.down");

// Whether a cut of a title shows any of it, more than the ellipsis.
bool titleShowsSome(const QString &shown)
{
    // Direction marks and other format characters draw nothing, so a cut holding only those,
    // spaces and the ellipsis counts as showing nothing.
    return std::any_of(shown.cbegin(), shown.cend(), [](QChar c) {
        return c != QChar(0x2026) && !c.isSpace() && c.category() != QChar::Other_Format;
    });
}

QFont titleFont(const AccountMenuStyle &st)
{
    return Fonts::system(st.titleSize, QFont::DemiBold);
}

QIcon itemIcon(const AccountMenu::Item &item, Scheme scheme)
{
    if (!item.color)
        return Symbols::menuIcon(item.symbol, Palette::primary().at(scheme));
    // The dot is placed by its top left corner, so half its size is taken off the centre: 5 each
    // way for a dot of 10.
    return Symbols::menuIcon([&](QPainter &p, const QPointF &centre) {
        const AccountDot dot{*item.color, kMenuDotSize};
        dot.paint(p, centre - QPointF(dot.size, dot.size) / 2, scheme);
    });
}

} // namespace

const MenuAccount *AccountMenuModel::selected() const
{
    // The pointer leads into this model's own list, so it must not be kept past a change of the
    // accounts.
    if (selection)
        for (const MenuAccount &account : accounts)
            if (account.id == *selection)
                return &account;
    return nullptr;
}

AccountMenu::AccountMenu(AccountMenuModel model, Select select, QWidget *parent)
    : KitButton(parent)
    , m_model(std::move(model))
    , m_select(std::move(select))
{
    // Never stretched; narrowed, it cuts its title.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setMenuByArrows(true);
    setCursor(Qt::ArrowCursor);
    // Runs before the widget has been given a size, so fit() takes the title's full width as its
    // room.
    follow();
    connect(this, &QAbstractButton::clicked, this, &AccountMenu::open);
}

void AccountMenu::setModel(AccountMenuModel model)
{
    if (model == m_model)
        return;
    m_model = std::move(model);
    follow();
}

QString AccountMenu::cut(const QString &title)
{
    // Boundaries are counted by grapheme, so an emoji or a letter with combining marks is one
    // character and is never split. keptEnd is the string position after the 21st: a title of 30
    // keeps what lies before it, while one of 22 also sets it but is returned whole.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, title);
    int count = 0;
    qsizetype keptEnd = 0;
    while (graphemes.toNextBoundary() != -1) {
        ++count;
        if (count == kKept)
            keptEnd = graphemes.position();
    }
    if (count < kCutFrom)
        return title;
    return title.left(keptEnd).trimmed() + QChar(0x2026);
}

QString AccountMenu::title(const AccountMenuModel &model)
{
    const MenuAccount *account = model.selected();
    return account ? account->name : kAllAccounts;
}

std::optional<AccountDot> AccountMenu::dot(const AccountMenuModel &model, const Style &st)
{
    if (const MenuAccount *account = model.selected())
        return AccountDot{account->color, st.dotSize};
    return std::nullopt;
}

QList<AccountMenu::Item> AccountMenu::items(const AccountMenuModel &model)
{
    const std::optional<QString> &selection = model.selection;
    QList<Item> items;
    items << Item{kAllAccounts, selection ? QStringLiteral("square.stack") : QStringLiteral("checkmark"),
                  std::nullopt, std::nullopt};
    for (const MenuAccount &account : model.accounts) {
        // The name is isolated so that a right-to-left one cannot pull " (test)" out of its place
        // after it.
        const QString name
            = account.livemode ? account.name : BidiText::isolated(account.name) + QStringLiteral(" (test)");
        const bool chosen = selection == account.id;
        // The checkmark takes the place of the colour dot. Without a colour, itemIcon() draws the
        // symbol in the text's colour.
        if (chosen)
            items << Item{name, QStringLiteral("checkmark"), account.id, std::nullopt};
        else
            items << Item{name, QStringLiteral("circle.fill"), account.id, account.color};
    }
    return items;
}

QMenu *AccountMenu::makeMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const Scheme scheme = PaintContext::of(this).scheme;
    const QList<Item> list = items(m_model);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Item &item = list[i];
        QAction *action = menu->addAction(itemIcon(item, scheme), menuText(item.title));
        // The selection is captured by value because the list of items ends with this method,
        // while the menu lives on.
        connect(action, &QAction::triggered, this, [this, selection = item.selection] {
            if (m_select)
                m_select(selection);
        });
        if (i == 0)
            menu->addSeparator();
    }
    return menu;
}

void AccountMenu::open()
{
    QMenu *menu = makeMenu(this);
    // Each click makes a new menu with the button as parent. Without this, closed menus would pile
    // up until the button itself goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu opens on the account shown; its actions are the items with
    // one separator after the first.
    const QList<Item> list = items(m_model);
    QList<QAction *> actions;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            actions << action;
    QAction *current = nullptr;
    // A selection that names no account is treated as none here, as it is in the title, so the
    // menu then opens on the first item.
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].selection == (m_model.selected() ? m_model.selection : std::nullopt))
            current = actions.value(i);
    FocusRing::popup(menu, this, mapToGlobal(QPoint(0, height())), current);
}

void AccountMenu::follow()
{
    QString whole = AccountMenu::title(m_model);
    std::optional<AccountDot> dot = AccountMenu::dot(m_model, m_style);
    // Only the selected account shows on the label. A change to another one needs no measuring, as
    // the next menu is built from the model anyway.
    if (whole == m_wholeTitle && dot == m_dot && !m_title.isNull())
        return;
    m_wholeTitle = std::move(whole);
    m_title = cut(m_wholeTitle);
    const QFontMetricsF fm(titleFont(m_style));
    m_titleWidth = fm.horizontalAdvance(m_title);
    // The narrowest cut that still shows a letter.
    m_leastTitleWidth = m_titleWidth;
    const QList<BidiText::Cut> cuts = BidiText::cuts(m_wholeTitle, false);
    for (auto c = cuts.crbegin(); c != cuts.crend(); ++c)
        if (const QString shown = c->of(m_wholeTitle); titleShowsSome(shown)) {
            // One letter with an ellipsis can be wider than a very short title, and the minimum
            // must not exceed the width the whole title needs.
            m_leastTitleWidth = std::min(m_titleWidth, fm.horizontalAdvance(shown));
            break;
        }
    m_dot = dot;
    // Called here as well as on resize: a new title may leave the label's size as it was, and then
    // no resize event would refit it.
    fit();
    updateGeometry();
    update();
}

void AccountMenu::fit()
{
    // The header gives the label less than its size hint when the name is
    // wide: the title is cut to the room left, the chevron keeps its place.
    // Until it is given a size, it has the room it asks for.
    const qreal room = testAttribute(Qt::WA_Resized) ? width() - chromeWidth() : m_titleWidth;
    // Half a pixel of overflow is let through, so a title 80.3 wide is still shown whole in a room
    // of 80.
    if (m_titleWidth <= room + 0.5) {
        m_shown = m_title;
        m_shownWidth = m_titleWidth;
        return;
    }
    const QFontMetricsF fm(titleFont(m_style));
    // Cuts the whole title, not the one already cut by length, which may end in an ellipsis of its
    // own. Room below zero, in a label narrower than its chrome, counts as zero.
    m_shown = ElidedText::line(m_wholeTitle, fm, std::max<qreal>(0, room) + 0.5);
    if (m_shown.isEmpty())
        m_shown = QString(QChar(0x2026));
    // The chevron keeps to the label's end.
    m_shownWidth = std::max<qreal>(0, room);
}

qreal AccountMenu::chromeWidth() const
{
    // Must add up the same parts that paintEvent() and chevronArea() lay out. With the default
    // style that is 12 of padding and a gap of 5, plus the chevron, and 13 more for a dot and its
    // gap.
    const Style &st = m_style;
    qreal w = 2 * st.paddingX + st.spacing + Symbols::extent(st.chevronSize);
    if (m_dot)
        w += m_dot->size + st.spacing;
    return w;
}

QSize AccountMenu::sizeHint() const
{
    // Rounded up, so a label given exactly this width has room for its full title.
    return {int(std::ceil(chromeWidth() + m_titleWidth)), int(std::ceil(m_style.height))};
}

QSize AccountMenu::minimumSizeHint() const
{
    return {int(std::ceil(chromeWidth() + m_leastTitleWidth)), int(std::ceil(m_style.height))};
}

void AccountMenu::resizeEvent(QResizeEvent *event)
{
    KitButton::resizeEvent(event);
    fit();
}

QRectF AccountMenu::chevronArea() const
{
    const Style &st = m_style;
    // With a dot of 8 and a shown title 80 wide, the chevron starts at 6 + 80 + 5 + 8 + 5 = 104.
    qreal x = st.paddingX + m_shownWidth + st.spacing;
    if (m_dot)
        x += m_dot->size + st.spacing;
    const qreal extent = Symbols::extent(st.chevronSize);
    return {x, (height() - extent) / 2, extent, extent};
}

void AccountMenu::paintEvent(QPaintEvent *)
{
    const Style &st = m_style;
    const Scheme s = scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.fillPath(Shapes::rounded(r, st.radius), Palette::primary().at(s, st.fillOpacity));

    // x moves past the dot and its gap by the same amounts chevronArea() adds, which keeps title
    // and chevron from overlapping.
    qreal x = st.paddingX;
    if (m_dot) {
        m_dot->paint(p, {x, r.center().y() - m_dot->size / 2}, s);
        x += m_dot->size + st.spacing;
    }
    p.setFont(titleFont(st));
    p.setPen(Palette::primary().at(s));
    // An account's name, in its own direction: cut, a right-to-left one has
    // its "…" at its left.
    drawInOwnDirection(
        p, QRectF(x, 0, m_shownWidth + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, m_shown);
    Symbols::draw(p, kChevron, chevronArea().center(), st.chevronSize, QFont::Bold, Palette::secondary().at(s));
}

} // namespace zephlow
