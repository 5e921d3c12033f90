/*
 * Draws numbered step cards and runs a small state machine for adding an account. Button clicks,
 * Return and answers from the browser or the store change a few members (m_saving, m_error,
 * m_openedStripe, m_openFailed), and refresh() then copies that state to the widgets. An attempt
 * goes from submit() through the coroutine connectAttempt() to answered(). Both asynchronous paths
 * hold the form by QPointer, since it can be destroyed before the answer comes.
 */
#include "screens/settings/connect_form.h"

#include "core/key_mask.h"
#include "panel/links.h"
#include "panel/open_failure.h"
#include "panel/panel_services.h"
#include "screens/common/form_kit.h"
#include "screens/settings/key_links.h"
#include "store/store.h"
#include "ui/appearance.h"
#include "ui/banners.h"
#include "ui/capped_scroll.h"
#include "ui/fonts.h"
#include "ui/paint_context.h"
#include "ui/shapes.h"
#include "ui/surfaces.h"
#include "ui/symbols.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace zephlow {

namespace {

// Sizes for the form below the step cards. The "Top" values of the button and the note come on top
// of the column's spacing: the Connect button sits 8 + 6 = 14 under what precedes it.
struct ConnectFormStyle {
    int spacing = 8;
    int fieldSpacing = 6;
    int bannerTop = 2;
    int connectTop = 6;
    int noteTop = 4;
    int notePadding = 10;
    int noteSpacing = 8;
    int noteTextSpacing = 2;
    qreal lockSize = 11;
    int lockTop = 1;
    qreal noteTitleSize = 11;
    qreal noteSize = 10.5;
};

// A free function with by-value parameters, so the coroutine frame owns all it needs after
// submit() has returned. The answer is empty on success and holds the error text otherwise. The
// store is not checked for null, so it must be alive at the call.
QCoro::Task<void> connectAttempt(QPointer<ConnectForm> form, QPointer<Store> store, QString key, QString name,
    std::function<void(ConnectForm &, const std::optional<QString> &)> done)
{
    // The store finishes the add even when the form is gone by then.
    const std::optional<QString> answer = co_await store->addAccount(std::move(key), std::move(name));
    // The form may have been deleted during the co_await, so this test has to come after it.
    if (form)
        done(*form, answer);
}

// Gives one child extra room above it without changing the layout's common spacing. The layout
// reparents the child to the holder, so the holder owns it and must be the widget that gets
// placed.
QWidget *padded(QWidget *child, int top, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *box = new QVBoxLayout(holder);
    box->setContentsMargins(0, top, 0, 0);
    box->addWidget(child);
    return holder;
}

} // namespace

// StepCard

StepCard::StepCard(int number, const QString &title, const std::optional<QString> &detail, QWidget *accessory,
    QWidget *parent)
    : QWidget(parent)
    , m_number(number)
{
    const Style &st = m_style;
    auto *column = new QVBoxLayout(this);
    const int pad = qRound(st.padding);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(qRound(st.spacing));

    // The badge's baseline (its centre plus 4) sits on the title's first
    // baseline: whichever starts lower is pushed down.
    m_title = textLabel(title, st.titleSize, Palette::primary(), QFont::DemiBold, true, this);
    // With a badge of 20 the badge's baseline is at 20 / 2 + 4 = 14. An ascent of 12 moves the
    // texts down by 2 and leaves m_badgeTop at 0; an ascent of 16 leaves the texts and moves the
    // badge down by 2.
    const qreal ascent = QFontMetricsF(m_title->font()).ascent();
    const qreal badgeBaseline = st.badge / 2 + st.baselineOffset;
    auto *header = new QHBoxLayout;
    header->setSpacing(qRound(st.spacing));
    // Room for the badge, which paints itself.
    header->addSpacing(qRound(st.badge + st.spacing));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(qRound(st.textSpacing));
    texts->setContentsMargins(0, qRound(std::max(0.0, badgeBaseline - ascent)), 0, 0);
    texts->addWidget(m_title);
    if (detail)
        texts->addWidget(textLabel(*detail, st.detailSize, Palette::secondary(), QFont::Normal, true, this));
    header->addLayout(texts, 1);
    column->addLayout(header);
    if (accessory)
        column->addWidget(accessory);
    m_badgeTop = std::max(0.0, ascent - badgeBaseline);
    // Colours are looked up at paint time, so a repaint is enough when the appearance changes.
    connect(&Appearance::instance(), &Appearance::changed, this, [this] { update(); });
}

void StepCard::setDone(bool done)
{
    // ConnectForm::refresh() calls this on each change, such as typing in the key field, so an
    // unchanged state must not cause a repaint.
    if (done == m_done)
        return;
    m_done = done;
    update();
}

// The left edge and size must agree with the room the constructor reserves in the header: padding
// first, then the badge's width plus one spacing.
QRectF StepCard::badgeRect() const
{
    return { m_style.padding, m_style.padding + m_badgeTop, m_style.badge, m_style.badge };
}

void StepCard::paintEvent(QPaintEvent *)
{
    const Style &st = m_style;
    const Scheme s = PaintContext::of(this).scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    CardBackground::paintFill(p, rect(), st.radius, s);
    CardBackground::paintHairline(p, rect(), st.radius, s);

    const QRectF badge = badgeRect();
    if (m_done) {
        QLinearGradient fill(badge.topLeft(), badge.bottomLeft());
        fill.setColorAt(0, Palette::greenHue().top.at(s));
        fill.setColorAt(1, Palette::greenHue().bottom.at(s));
        p.fillPath(Shapes::circle(badge), fill);
        Symbols::draw(
            p, QStringLiteral("checkmark"), badge.center(), st.checkSize, QFont::Black, QColor(Qt::white));
    } else {
        p.fillPath(Shapes::circle(badge), Palette::primary().at(s, st.badgeOpacity));
        p.setFont(Fonts::system(st.numberSize, QFont::DemiBold));
        p.setPen(Palette::secondary().at(s));
        p.drawText(badge, Qt::AlignCenter, QString::number(m_number));
    }
}

// ConnectForm

ConnectForm::ConnectForm(Store &store, std::function<void()> onDone, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_onDone(std::move(onDone))
{
    const ConnectFormStyle st;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(st.spacing);

    auto *opening = new QWidget(this);
    auto *openingColumn = new QVBoxLayout(opening);
    openingColumn->setContentsMargins(0, 0, 0, 0);
    openingColumn->setSpacing(st.spacing);
    m_openStripe = new PushButton(
        tr("Open Stripe"), PushButton::Kind::bordered, QStringLiteral("arrow.up.forward.app"), opening);
    connect(m_openStripe, &QAbstractButton::clicked, this, &ConnectForm::openStripe);
    openingColumn->addWidget(m_openStripe);
    m_openFailure = new OpenFailure(opening);
    openingColumn->addWidget(m_openFailure);
    // The card's layout takes over the opening widget, so it ends up a child of the card although
    // it was created under the form.
    m_step1 = new StepCard(1, tr("Create a read-only key"),
        tr("Stripe opens with the right permissions selected. Click Create key, then copy it."), opening,
        this);
    column->addWidget(m_step1);

    auto *fields = new QWidget(this);
    auto *fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(st.fieldSpacing);
    m_key = new KeyField(fields);
    m_name = new PlainField(tr("Name, e.g. your product (optional)"), QStringLiteral("tag"), fields);
    fieldColumn->addWidget(m_key);
    fieldColumn->addWidget(m_name);
    // These signals can reach refresh(), which uses m_connect without a null check, so nothing may
    // change the key before the constructor has created the button.
    connect(m_key, &KeyField::keyChanged, this, &ConnectForm::refresh);
    connect(m_key->edit(), &QLineEdit::textChanged, this, &ConnectForm::refresh);
    connect(m_key, &KeyField::submitted, this, &ConnectForm::submit);
    connect(m_name, &PlainField::submitted, this, &ConnectForm::submit);
    // No pointer is kept, because only the first step is ever marked done.
    column->addWidget(new StepCard(2, tr("Paste the key"), std::nullopt, fields, this));

    m_bannerSlot = new QWidget(this);
    auto *slot = new QVBoxLayout(m_bannerSlot);
    slot->setContentsMargins(0, st.bannerTop, 0, 0);
    // A hidden slot takes no room in the column, so neither its margin nor the spacing around it
    // shows until there is an error.
    m_bannerSlot->hide();
    column->addWidget(m_bannerSlot);

    m_connect = new PushButton(tr("Connect"), PushButton::Kind::prominent, {}, this);
    connect(m_connect, &QAbstractButton::clicked, this, &ConnectForm::submit);
    column->addWidget(padded(m_connect, st.connectTop, this));

    auto *noteCard = new CardFrame(16, this);
    auto *noteRow = new QHBoxLayout(noteCard);
    noteRow->setContentsMargins(st.notePadding, st.notePadding, st.notePadding, st.notePadding);
    noteRow->setSpacing(st.noteSpacing);
    noteRow->addWidget(padded(new SymbolLabel(QStringLiteral("lock.fill"), st.lockSize, Palette::green(), 0,
                                  QFont::Normal, noteCard),
                           st.lockTop, noteCard),
        0, Qt::AlignTop);
    auto *noteTexts = new QVBoxLayout;
    noteTexts->setSpacing(st.noteTextSpacing);
    noteTexts->addWidget(textLabel(tr("Your key stays on this computer"), st.noteTitleSize,
        Palette::primary(), QFont::DemiBold, false, noteCard));
    // The service is an optional callback, so it is tested before it is called. It is asked once
    // here; the note does not follow later changes.
    const bool shares
        = PanelServices::shared().usageStatsOffered && PanelServices::shared().usageStatsOffered();
    noteTexts->addWidget(
        textLabel(note(shares), st.noteSize, Palette::secondary(), QFont::Normal, true, noteCard));
    noteRow->addLayout(noteTexts, 1);
    column->addWidget(padded(noteCard, st.noteTop, this));

    // Comes last because refresh() uses the step card, the failure notice, the key field and the
    // button, all of which must exist.
    refresh();
}

ConnectForm::~ConnectForm()
{
    // The child widgets are deleted later, by the base class's destructor, so a keyChanged signal
    // raised here still finds everything refresh() uses.
    m_key->setKey(QString());
}

QString ConnectForm::note(bool sharesTotals)
{
    QString text
        = tr("It's saved in the keyring and only ever sent to Stripe. Zephlow only reads your data.");
    // The added sentence starts with a space that separates it from the one before; translations
    // have to keep it.
    if (sharesTotals)
        text += tr(
            " To see who uses Zephlow, it shares the account name with its MRR and revenue totals; turn that "
            "off in Settings.");
    return text;
}

QString ConnectForm::withoutKey(const QString &error, const QString &key)
{
    return KeyMask::masked(error, key);
}

void ConnectForm::submit()
{
    const QString key = m_key->key();
    // Return in a field gets here whatever state the button is in, so the empty key and the
    // running attempt are both checked again.
    if (key.isEmpty() || m_saving)
        return;
    m_saving = true;
    m_error.reset();
    refresh();
    // QCoro starts the task at once, and dropping the Task object does not stop it. The answer
    // could therefore arrive before this call returns, which is why m_saving and the refresh come
    // first, and why no member is used afterwards.
    QCoro::Task<void> attempt = connectAttempt(
        this, &m_store, key, m_name->text(), [key](ConnectForm &form, const std::optional<QString> &answer) {
            // Masks with the key that was sent, not the field's present text, which may have been
            // edited meanwhile. m_error thus only ever receives the masked text.
            form.answered(answer ? std::optional(withoutKey(*answer, key)) : std::nullopt);
        });
    Q_UNUSED(attempt);
}

void ConnectForm::answered(const std::optional<QString> &error)
{
    m_error = error;
    m_saving = false;
    // Success empties the form for another account, step 1 included. After an error the key and
    // the name stay, so the user can correct them and try again.
    if (!error) {
        m_key->setKey(QString());
        m_name->setText(QString());
        m_openedStripe = false;
        m_openFailed = false;
    }
    refresh();
    // Last, when state and widgets already agree, because the callback is the host's and may do
    // away with the form. It may also be empty.
    if (!error && m_onDone)
        m_onDone();
}

void ConnectForm::openStripe()
{
    // "onboarding" in both hosts, as the event has always been named.
    m_store.stats().capture(
        QStringLiteral("open_stripe_clicked"), { { QStringLiteral("from"), QStringLiteral("onboarding") } });
    QPointer<ConnectForm> self(this);
    Links::shared().open(KeyLinks::createKeyURL(), [self](bool opened) {
        if (self)
            self->stripeOpened(opened);
    });
}

void ConnectForm::stripeOpened(bool opened)
{
    // A page that did not open is no step done.
    if (opened)
        m_openedStripe = true;
    // m_openedStripe is never taken back here: if the page opens once and a second try fails, step
    // 1 keeps its check while the failure notice shows as well.
    m_openFailed = !opened;
    refresh();
}

// Can be called at any time and repeatedly: it derives what shows from the members and changes
// none of them but m_banner.
void ConnectForm::refresh()
{
    m_step1->setDone(m_openedStripe);
    m_openFailure->setFailed(m_openFailed ? std::optional(KeyLinks::createKeyURL()) : std::nullopt);
    m_connect->setBusy(m_saving);
    m_connect->setTitle(m_saving ? tr("Checking key\u2026") : tr("Connect"));
    // Held while it checks, not disabled: the focus stays on it, where a
    // second key press lands on nothing.
    m_connect->setHeld(m_saving);
    // Erasing the key during a check leaves the button enabled. If the attempt then fails, the
    // next refresh disables it, as the field is empty.
    m_connect->setEnabled(!m_key->key().isEmpty() || m_saving);

    const QString shown = m_banner ? m_banner->messageLabel()->text() : QString();
    // Typing also leads here while an error shows. Comparing the texts keeps the same banner then,
    // instead of rebuilding it and scrolling to it at each key press.
    if (m_error && (!m_banner || shown != *m_error)) {
        delete m_banner;
        m_banner = new ErrorBanner(*m_error, {}, m_bannerSlot);
        m_bannerSlot->layout()->addWidget(m_banner);
        m_bannerSlot->show();
        // Below the form's last line, where the user may not be looking.
        CappedScroll::revealWhole(m_banner);
    } else if (!m_error && m_banner) {
        delete m_banner;
        // Must be cleared, since the next refresh reads the banner's text through this pointer.
        m_banner = nullptr;
        m_bannerSlot->hide();
    }
}

} // namespace zephlow
