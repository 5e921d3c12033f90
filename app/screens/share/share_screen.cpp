/*
 * Builds the share tab, keeps it in step with the store and runs the three exports. A change in
 * the store or the share settings reaches rebuild(), which makes a new ShareTabModel and has
 * apply() push it into the widgets. The design, size and name controls write settings and come
 * back by that same route; a picked month stays in m_month. Copy and save share startStill(),
 * while the video goes through the service given to the screen. m_working lets one export run at a
 * time. build() has to come before the first rebuild(), since apply() uses most widgets without a
 * null check.
 */
#include "screens/share/share_screen.h"

#include "core/background_work.h"
#include "panel/haptics.h"
#include "panel/links.h"
#include "panel/open_failure.h"
#include "screens/common/form_kit.h"
#include "screens/share/share_preview.h"
#include "share/card_export.h"
#include "share/share_export.h"
#include "store/store.h"
#include "store/store_observer.h"
#include "ui/appearance.h"
#include "ui/banners.h"
#include "ui/capped_scroll.h"
#include "ui/fonts.h"
#include "ui/kept_focus.h"
#include "ui/painted_widget.h"
#include "ui/palette.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace zephlow {

namespace {

// Integer division makes this 33 ms, slightly faster than 30 frames a second.
constexpr int kSpinFrameMs = 1000 / 30;

// The small indeterminate progress mark before the status text.
class ExportSpinner : public PaintedWidget {
public:
    explicit ExportSpinner(QWidget *parent = nullptr)
        : PaintedWidget(parent)
    {
        setFixedSize(kSize, kSize);
        m_timer.setInterval(kSpinFrameMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Each tick adds 360 × 33 / 1000 = 11.88 degrees, so a full turn takes about one
            // second whatever the frame length. fmod keeps the angle below 360 however long the
            // export runs.
            m_turn = std::fmod(m_turn + 360.0 * kSpinFrameMs / 1000.0, 360.0);
            update();
        });
    }

protected:
    // The timer runs only while the spinner is visible, so setWorking() starts and stops it just
    // by showing and hiding the widget.
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }
    void paint(QPainter &p, const PaintContext &context) override
    {
        p.setPen(QPen(context.color(Palette::secondary()), 1.5, Qt::SolidLine, Qt::RoundCap));
        // The inset of 2 leaves a 10-pixel box in the 14-pixel widget, so the outer half of the
        // 1.5-pixel stroke, 0.75, is not cut off at the edge.
        const QRectF arc = QRectF(rect()).adjusted(2, 2, -2, -2);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // minus sign makes the mark turn clockwise: at m_turn 90 the arc starts at -1440, six
        // o'clock. The span of 270 degrees leaves a quarter open, without which no turning would
        // be seen.
        p.drawArc(arc, int(-m_turn * 16), 270 * 16);
    }

private:
    static constexpr int kSize = 14;
    QTimer m_timer;
    // In degrees, from 0 to below 360. Hiding does not reset it, so the next export goes on from
    // the angle where the last one stopped.
    qreal m_turn = 0;
};

// The titles keep the order of allCases(), because pickDesign() and apply() turn a segment's index
// into a design, and back, through that same list.
QStringList designTitles()
{
    QStringList titles;
    for (const ShareDesign design : ShareDesigns::allCases())
        titles << ShareDesigns::title(design);
    return titles;
}

// In the order of allCases() as well, which pickSize() and apply() rely on.
QStringList sizeTitles()
{
    QStringList titles;
    for (const ShareSize size : ShareSizes::allCases())
        titles << ShareSizes::label(size);
    return titles;
}

// The text is static because a reference to it is returned; a local string would be gone by the
// time the caller read it.
const QString &privacyLine()
{
    static const QString text = QStringLiteral("Drawn on your computer. Your numbers never leave it.");
    return text;
}

// Shows the written file; where no file manager did, the screen, while it
// is there and its status line still tells of that file, shows the folder
// to look in.
void reveal(
    const decltype(ShareExportServices::reveal) &show, QPointer<ShareScreen> screen, const QString &path)
{
    // The number is taken before the file manager is asked, as its answer may come later. If the
    // count was 2 here and another message has made it 3 by then, the answer is dropped, so an old
    // file's folder never appears under a newer message.
    const quint64 report = screen ? screen->reports() : 0;
    show(path, [screen, path, report](bool shown) {
        if (screen && screen->reports() == report && screen->openFailure())
            screen->openFailure()->setFailed(
                shown ? std::nullopt : std::optional(QUrl::fromLocalFile(QFileInfo(path).absolutePath())));
    });
}

} // namespace

// The services used outside tests. Each one is a function, so the clipboard and the Downloads
// folder are looked up at the export and not when the screen is made.
ShareExportServices ShareExportServices::standard()
{
    ShareExportServices services;
    services.clipboard = [] { return QGuiApplication::clipboard(); };
    services.downloads = [] { return CardExport::downloadsFolder(); };
    services.reveal = [](const QString &path, std::function<void(bool)> done) {
        Links::shared().reveal(path, std::move(done));
    };
    services.video = [](ShareDesign design, ShareSize size, ShareData data, QString path) {
        return ShareExport::video(design, size, std::move(data), std::move(path));
    };
    return services;
}

ShareScreen::ShareScreen(Store &store, ShareExportServices services, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_services(std::move(services))
    , m_month(ShareTabModel::initialMonth(store.settings(), store.now().toSecsSinceEpoch()))
{
    build();
    rebuild();
    // Every recompute may change the months offered and the card; the
    // share settings are written by this screen and read back.
    observe(store, this, {Store::Field::data, Store::Field::selection, Store::Field::accounts}, [this] { rebuild(); });
    connect(&store.settings(), &Settings::changed, this, [this](const QString &key) {
        // Other keys are passed over, the stored month among them: it is read once, when the
        // screen is made, and m_month holds from then on.
        if (key == SettingKeys::shareDesign.key || key == SettingKeys::shareSize.key
            || key == SettingKeys::shareName.key)
            rebuild();
    });
}

// Lays out the preview, the message, the controls and the actions from top to bottom. Texts and
// selections are placeholders here; the first apply() fills them in and decides whether the card
// or the message shows.
void ShareScreen::build()
{
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(m_style.paddingX, m_style.paddingTop, m_style.paddingX, m_style.paddingBottom);
    stack->setSpacing(m_style.spacing);

    m_preview = new SharePreview(content);
    stack->addWidget(m_preview);

    // The space is the box's: a label's own margins give way when the
    // column is short, and its text stays centred in what is left.
    m_messageBox = new QWidget(content);
    auto *messageColumn = new QVBoxLayout(m_messageBox);
    messageColumn->setContentsMargins(0, m_style.messageSpace, 0, m_style.messageSpace);
    m_message = textLabel(QString(), m_style.captionSize, Palette::secondary(), QFont::Normal, true, m_messageBox);
    m_message->setAlignment(Qt::AlignCenter);
    messageColumn->addWidget(m_message);
    stack->addWidget(m_messageBox);

    auto *controls = new QWidget(content);
    auto *rows = new QVBoxLayout(controls);
    rows->setContentsMargins(0, m_style.controlsPaddingY, 0, m_style.controlsPaddingY);
    rows->setSpacing(m_style.controlsSpacing);
    // The stretch pushes the trailing layout to the far edge. addLayout() hands that layout to the
    // line, so m_monthSlot stays valid as long as the row does and can be refilled.
    auto row = [&](const QString &title, QLayout *trailing) {
        auto *line = new QWidget(controls);
        line->setMinimumHeight(m_style.rowMinHeight);
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(textLabel(title, m_style.bodySize, Palette::primary(), QFont::Normal, false, line));
        h->addStretch(1);
        h->addLayout(trailing);
        rows->addWidget(line);
    };

    // Left empty here: rebuildMonthRow() puts a picker or a plain label in it, depending on how
    // many months there are.
    m_monthSlot = new QHBoxLayout;
    m_monthSlot->setContentsMargins(0, 0, 0, 0);
    row(QStringLiteral("Month"), m_monthSlot);

    auto *designSlot = new QHBoxLayout;
    m_designPicker = new Segmented(designTitles(), 0, false, controls);
    connect(m_designPicker, &Segmented::picked, this, &ShareScreen::pickDesign);
    designSlot->addWidget(m_designPicker);
    row(QStringLiteral("Design"), designSlot);

    auto *sizeSlot = new QHBoxLayout;
    sizeSlot->setSpacing(m_style.hintSpacing);
    m_sizeHint = textLabel(QString(), m_style.captionSize, Palette::faint(), QFont::Normal, false, controls);
    m_sizePicker = new Segmented(sizeTitles(), 0, false, controls);
    connect(m_sizePicker, &Segmented::picked, this, &ShareScreen::pickSize);
    sizeSlot->addWidget(m_sizeHint);
    sizeSlot->addWidget(m_sizePicker);
    row(QStringLiteral("Size"), sizeSlot);

    auto *nameSlot = new QHBoxLayout;
    auto *field = new FieldBackground(controls);
    field->setFixedSize(m_style.nameWidth, m_style.nameHeight);
    auto *fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(6, 0, 6, 0);
    m_name = new QLineEdit(field);
    m_name->setFrame(false);
    m_name->setFont(Fonts::system(m_style.bodySize - 0.5));
    m_name->setObjectName(QStringLiteral("shareName"));
    FocusRing::setTarget(m_name, field);
    followScheme(m_name, Palette::primary());
    fieldRow->addWidget(m_name);
    // Stored as typed; the card trims it when it is drawn.
    connect(m_name, &QLineEdit::textEdited, this,
        [this](const QString &text) { m_store.settings().setValue(SettingKeys::shareName, text); });
    nameSlot->addWidget(field);
    row(QStringLiteral("Name on card"), nameSlot);
    stack->addWidget(controls);

    m_actions = new QWidget(content);
    auto *actions = new QVBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(m_style.actionsSpacing);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(m_style.buttonsSpacing);
    m_copy = new PushButton(QStringLiteral("Copy image"), PushButton::Kind::prominent, QStringLiteral("doc.on.doc"),
        m_actions);
    m_save = new PushButton(QStringLiteral("Save image"), PushButton::Kind::bordered,
        QStringLiteral("arrow.down.circle"), m_actions);
    m_video = new PushButton(
        QStringLiteral("Video"), PushButton::Kind::bordered, QStringLiteral("play.rectangle"), m_actions);
    // The expanding policy and the equal stretch give the three buttons the same share of the row.
    for (PushButton *button : {m_copy, m_save, m_video}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(button, 1);
    }
    // The event is sent from the click and not from copy(), so a direct call of copy() is not
    // counted. copy() only starts the work, so the outcome is not yet known at this point.
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        copy();
        exported(QStringLiteral("copy"));
    });
    connect(m_save, &QAbstractButton::clicked, this, [this] {
        save();
        exported(QStringLiteral("save"));
    });
    connect(m_video, &QAbstractButton::clicked, this, [this] {
        saveVideo();
        exported(QStringLiteral("video"));
    });
    actions->addLayout(buttons);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(m_style.statusSpacing);
    m_spinner = new ExportSpinner(m_actions);
    // Hidden explicitly, so that it stays hidden when its parent is shown; only setWorking()
    // brings it up.
    m_spinner->hide();
    m_statusLabel = textLabel(privacyLine(), m_style.captionSize, Palette::secondary(), QFont::Normal, true, m_actions);
    statusRow->addWidget(m_spinner);
    statusRow->addWidget(m_statusLabel, 1);
    actions->addLayout(statusRow);
    // Under the line that says where the file went. It comes where the user
    // is already looking, after a click: the tab stays where it is, so
    // nothing moves under the pointer.
    m_openFailure = new OpenFailure(m_actions);
    m_openFailure->setComesIntoView(false);
    actions->addWidget(m_openFailure);
    stack->addWidget(m_actions);
    stack->addStretch(1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new CappedScroll(m_style.cap, std::nullopt, true, content, this));
}

// Does nothing when the new model equals the shown one, so frequent store signals cost no widget
// work. m_built lets the first call through even if the model happens to equal a default one.
void ShareScreen::rebuild()
{
    ShareTabModel model = ShareTabModel::make(m_store, m_month, m_store.now().toSecsSinceEpoch());
    if (m_built && model == m_model)
        return;
    // m_model holds the new state before apply() runs, and the old one is passed along for
    // comparison.
    const ShareTabModel previous = std::exchange(m_model, std::move(model));
    apply(previous);
    // Set only after apply(), which takes a false m_built as the order to fill the month row for
    // the first time.
    m_built = true;
}

void ShareScreen::apply(const ShareTabModel &previous)
{
    // Titles are compared as well as months, because a title depends on the current time too. An
    // unchanged row is left alone, which keeps its picker and the focus on it.
    if (!m_built || previous.months != m_model.months || previous.monthTitles != m_model.monthTitles)
        rebuildMonthRow();
    // A picker exists only for two months or more. ShareTabModel::make() then takes shownMonth
    // from that list, so the index is never -1.
    if (m_monthPicker)
        m_monthPicker->setSelected(int(m_model.months.indexOf(m_model.shownMonth)));
    m_designPicker->setSelected(int(ShareDesigns::allCases().indexOf(m_model.design)));
    m_sizePicker->setSelected(int(ShareSizes::allCases().indexOf(m_model.size)));
    m_sizeHint->setText(m_model.sizeHint);
    // setText() moves the cursor to the end, so it is skipped when the text already matches, as
    // when the user's own typing comes back from the settings. It does not emit textEdited, so
    // nothing is written back from here.
    if (m_name->text() != m_model.name)
        m_name->setText(m_model.name);
    m_name->setPlaceholderText(m_model.namePlaceholder);

    // No data means no card: the preview and the actions give way to the message, and only one of
    // the two sides is visible. The preview then keeps its last card while hidden.
    const bool card = m_model.data.has_value();
    if (card)
        m_preview->setCard({m_model.design, m_model.size, *m_model.data});
    m_preview->setVisible(card);
    m_actions->setVisible(card);
    m_message->setText(m_model.message);
    m_messageBox->setVisible(!card);
}

void ShareScreen::rebuildMonthRow()
{
    // The new picker takes the focus back from the old one.
    std::optional<KeptFocus> kept;
    if (m_monthPicker && m_monthPicker->hasFocus())
        kept.emplace(this);
    // A deleted widget leaves its layout by itself, which empties the slot. Both pointers are
    // cleared because at most one is set again below, and neither when there are no months.
    delete m_monthPicker;
    delete m_monthText;
    m_monthPicker = nullptr;
    m_monthText = nullptr;
    if (m_model.months.size() >= 2) {
        m_monthPicker = new Segmented(m_model.monthTitles, 0, false, this);
        setFocusKey(m_monthPicker, QStringLiteral("month"));
        connect(m_monthPicker, &Segmented::picked, this, &ShareScreen::pickMonth);
        m_monthSlot->addWidget(m_monthPicker);
    } else if (m_model.months.size() == 1) {
        m_monthText
            = textLabel(m_model.monthTitles.first(), m_style.bodySize, Palette::secondary(), QFont::Normal, false, this);
        m_monthText->setToolTip(QStringLiteral("Earlier months appear once Zephlow has seen a whole month of MRR."));
        m_monthSlot->addWidget(m_monthText);
    }
    // This has to follow the making of the new picker, since the widget that had the focus is
    // already deleted.
    if (kept)
        kept->restore();
}

void ShareScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Seeing the tab is what clears the dot, so this runs at every show and not just the first.
    m_store.setShareDot(false);
}

void ShareScreen::pickMonth(int index)
{
    if (index < 0 || index >= m_model.months.size())
        return;
    // Lives only while the tab does: the stored month stays as it was.
    m_month = m_model.months[index];
    // No setting changes here, so no signal would bring the rebuild; it is called directly.
    rebuild();
}

// Writes the setting only. The model and the picker follow through the changed signal connected in
// the constructor. An index outside the list is ignored.
void ShareScreen::pickDesign(int index)
{
    if (index >= 0 && index < ShareDesigns::allCases().size())
        m_store.settings().setValue(
            SettingKeys::shareDesign, ShareDesigns::rawValue(ShareDesigns::allCases()[index]));
}

// Like pickDesign(), it stores the raw value and not the index, so a saved choice does not depend
// on the order of the segments.
void ShareScreen::pickSize(int index)
{
    if (index >= 0 && index < ShareSizes::allCases().size())
        m_store.settings().setValue(SettingKeys::shareSize, ShareSizes::rawValue(ShareSizes::allCases()[index]));
}

QString ShareScreen::statusText() const
{
    return m_status.value_or(privacyLine());
}

void ShareScreen::setStatus(const QString &text)
{
    m_status = text;
    m_statusLabel->setText(text);
    // Raised for each message, so that an answer reveal() still waits for can tell that its own
    // message has been replaced.
    ++m_reports;
    // The folder of an earlier file belongs to that file's line; a file of
    // this one brings its own once it is shown.
    m_openFailure->setFailed(std::nullopt);
}

void ShareScreen::setWorking(bool working)
{
    // startStill() and saveVideo() test this flag before they begin, and that is what keeps a
    // second export from starting.
    m_working = working;
    // Held, not disabled: the focus stays on the button the user pressed.
    for (PushButton *button : {m_copy, m_save, m_video})
        button->setHeld(working);
    m_spinner->setVisible(working);
}

// Built from shownMonth and not m_month, because the model may show another month when the wished
// one is not offered.
QString ShareScreen::fileBase() const
{
    return CardExport::fileBase(m_model.shownMonth, m_model.design, m_model.size);
}

// Static and given its arguments by value, so it uses nothing of the screen and can finish after
// the tab is gone.
QCoro::Task<ShareScreen::Still> ShareScreen::makeStill(
    ShareDesign design, ShareSize size, ShareData data, std::optional<QString> path, bool withTiff)
{
    // Drawn, encoded and written on the background pool: a 3000-pixel card
    // takes longer than a frame.
    auto made = std::make_shared<Still>();
    QCoro::Task<void> making = aside([made, design, size, data = std::move(data), path, withTiff] {
        const QImage image = CardExport::stillImage(design, size, data);
        made->png = CardExport::png(image);
        // An empty PNG ends the work before any file is written. No error is set; startStill()
        // recognises this case by the empty bytes.
        if (made->png.isEmpty())
            return;
        if (withTiff)
            made->tiff = CardExport::tiff(image);
        if (path)
            made->error = CardExport::write(made->png, *path);
    });
    // *made is read only after this wait, so the pool and the waiting code never use it at the
    // same time.
    co_await std::move(making);
    co_return std::move(*made);
}

// A null path means a copy: no file is written, but a TIFF is made as well. Ignored when there is
// no card or an export is already running.
void ShareScreen::startStill(const std::optional<QString> &path, std::function<void(ShareScreen *, Still)> done)
{
    if (!m_model.data || m_working)
        return;
    // Both are taken before setStatus() below, which overwrites the text and clears the folder.
    const std::optional<QString> before = m_status;
    const std::optional<QUrl> folderBefore = m_openFailure->failed();
    setWorking(true);
    setStatus(QStringLiteral("Making the image\u2026"));
    // The card, its design and size and the file's name as at the click. What
    // it ends in is seen to even when the tab is gone by then.
    QCoro::connect(makeStill(m_model.design, m_model.size, *m_model.data, path, !path), QCoreApplication::instance(),
        [screen = QPointer<ShareScreen>(this), before, folderBefore, done = std::move(done)](Still still) {
            // The pointer is null if the tab was destroyed meanwhile. Otherwise the buttons are
            // released first, and done then sets the final message.
            if (screen) {
                screen->setWorking(false);
                // Nothing to show: the line says what it said before, with
                // the folder of the file it tells of.
                if (still.png.isEmpty())
                    screen->restoreStatus(before, folderBefore);
            }
            if (!still.png.isEmpty())
                done(screen, std::move(still));
        });
}

// Does not go through setStatus(), which would clear the folder and cannot bring back the state of
// having no message. m_status is set first because statusText() reads it: with none, the privacy
// line returns.
void ShareScreen::restoreStatus(const std::optional<QString> &status, const std::optional<QUrl> &folder)
{
    m_status = status;
    m_statusLabel->setText(statusText());
    m_openFailure->setFailed(folder);
}

void ShareScreen::copy()
{
    QClipboard *clipboard = m_services.clipboard();
    if (!clipboard)
        return;
    Settings &settings = m_store.settings();
    startStill(std::nullopt, [clipboard = QPointer<QClipboard>(clipboard), &settings](ShareScreen *screen, Still still) {
        // The clipboard belongs to the UI thread: set here.
        if (clipboard)
            clipboard->setMimeData(CardExport::clipboardData(still.png, still.tiff));
        // The clipboard is filled before this check, so the image arrives even when the tab is
        // gone. The settings belong to the store and are used only after it.
        if (!screen)
            return;
        Haptics::tap(settings);
        screen->setStatus(QStringLiteral("Copied. Paste it into your post."));
    });
}

void ShareScreen::save()
{
    // startStill() tests the same, but only after this point: without the check here, a failed
    // folder lookup could replace the message of an export still running.
    if (!m_model.data || m_working)
        return;
    const std::optional<QString> folder = m_services.downloads();
    if (!folder) {
        setStatus(QStringLiteral("Couldn't save: the Downloads folder could not be made."));
        return;
    }
    const QString path = QDir(*folder).filePath(fileBase() + QStringLiteral(".png"));
    // The reveal service is copied into the callback, since m_services goes with the screen and
    // the callback may outlive it.
    startStill(path, [path, show = m_services.reveal](ShareScreen *screen, const Still &still) {
        if (still.error) {
            if (screen)
                screen->setStatus(QStringLiteral("Couldn't save: ") + *still.error);
            return;
        }
        if (screen)
            screen->setStatus(QStringLiteral("Saved to Downloads."));
        // Must come after setStatus(): reveal() notes the count of the message on show. Called
        // earlier, it would note the number of the line before, and a failed reveal would never
        // show the folder.
        reveal(show, screen, path);
    });
}

// Follows the same steps as save(), but does not use startStill(). Both outcomes have a message of
// their own, so the earlier status is not kept for restoring.
void ShareScreen::saveVideo()
{
    if (!m_model.data || m_working)
        return;
    setWorking(true);
    setStatus(QStringLiteral("Making the video\u2026"));
    const std::optional<QString> folder = m_services.downloads();
    if (!folder) {
        setStatus(QStringLiteral("Couldn't make the video: the Downloads folder could not be made."));
        // Every way out after setWorking(true) has to undo it, or the buttons stay held and no
        // further export can start.
        setWorking(false);
        return;
    }
    // The card, its design and size and the file's name as at the click.
    const QString path = QDir(*folder).filePath(fileBase() + QStringLiteral(".mp4"));
    // The file is shown even when the tab is gone by the time it is done.
    QCoro::connect(m_services.video(m_model.design, m_model.size, *m_model.data, path),
        QCoreApplication::instance(),
        [screen = QPointer<ShareScreen>(this), path, show = m_services.reveal](
            const std::optional<QString> &error) {
            if (screen) {
                if (error)
                    screen->setStatus(QStringLiteral("Couldn't make the video: ") + *error);
                else
                    screen->setStatus(QStringLiteral("Video saved to Downloads."));
                screen->setWorking(false);
            }
            // After the status is set, for the same reason as in save(). With a null screen the
            // file is still shown, but no folder line can follow.
            if (!error)
                reveal(show, screen, path);
        });
}

// Passes on the action, the design and the size; the name, the month and the figures stay out of
// the event.
void ShareScreen::exported(const QString &action)
{
    m_store.stats().capture(QStringLiteral("share_card_exported"),
        {{QStringLiteral("action"), action}, {QStringLiteral("design"), ShareDesigns::rawValue(m_model.design)},
            {QStringLiteral("size"), ShareSizes::rawValue(m_model.size)}});
}

} // namespace zephlow
