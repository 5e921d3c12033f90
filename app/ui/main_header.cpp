#include "ui/main_header.h"

#include "store/store.h"
#include "ui/account_menu.h"
#include "ui/appearance.h"
#include "ui/banners.h"
#include "ui/fmt.h"
#include "ui/fonts.h"
#include "ui/refresh_glyph.h"
#include "ui/shapes.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace zephlow {

namespace {

constexpr qint64 kNowSeconds = 60;

const QString kAppName = QStringLiteral("Zephlow");

// How long ago, in the status's words.
QString age(const QDateTime &lastUpdated, const QDateTime &now)
{
    const qint64 last = lastUpdated.toSecsSinceEpoch();
    const qint64 at = now.toSecsSinceEpoch();
    if (at - last < kNowSeconds)
        return QStringLiteral("now");
    return Fmt::relative(last, at);
}

// A painted line of text that redraws with the scheme and resizes with its
// text.
class TextLine : public QWidget
{
public:
    TextLine(QSizePolicy::Policy horizontal, QWidget *parent)
        : QWidget(parent)
    {
        setSizePolicy(horizontal, QSizePolicy::Fixed);
        connect(&Appearance::instance(), &Appearance::changed, this, [this] { update(); });
    }

    const QString &text() const { return m_text; }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        textChanged();
        updateGeometry();
        update();
    }

protected:
    virtual void textChanged() {}

    QString m_text;
};

} // namespace

// One line in the title font, cut with an ellipsis when squeezed.
class MainHeader::TitleText : public TextLine
{
public:
    explicit TitleText(QWidget *parent)
        : TextLine(QSizePolicy::Preferred, parent)
    {
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF fm(Fonts::uTitle());
        return ceilSize({fm.horizontalAdvance(m_text), fm.height()});
    }
    QSize minimumSizeHint() const override
    {
        const QFontMetricsF fm(Fonts::uTitle());
        return ceilSize({fm.horizontalAdvance(QChar(0x2026)), fm.height()});
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        elide();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(Fonts::uTitle());
        p.setPen(Palette::primary().at(Appearance::instance().scheme()));
        p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, m_shown);
    }

    void textChanged() override { elide(); }

private:
    void elide() { m_shown = QFontMetricsF(Fonts::uTitle()).elidedText(m_text, Qt::ElideRight, width()); }

    QString m_shown;
};

// The status in the caption font with digits of equal width.
class MainHeader::StatusText : public TextLine
{
public:
    explicit StatusText(QWidget *parent)
        : TextLine(QSizePolicy::Fixed, parent)
    {
    }

    QSize sizeHint() const override
    {
        return ceilSize(
            {TabularText::width(Fonts::uCaption(), m_text), QFontMetricsF(Fonts::uCaption()).height()});
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QFontMetricsF fm(Fonts::uCaption());
        QPainter p(this);
        p.setPen(Palette::faint().at(Appearance::instance().scheme()));
        const qreal baseline = height() / 2.0 + (fm.ascent() - fm.descent()) / 2;
        TabularText::draw(p, {0, baseline}, Fonts::uCaption(), m_text);
    }
};

MainHeader::MainHeader(Store &store, std::function<void()> openSettings, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_openSettings(std::move(openSettings))
{
    const Style &st = m_style;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(qRound(st.margins.left() + st.markLeading), qRound(st.margins.top()),
                              qRound(st.margins.right()), qRound(st.margins.bottom()));
    m_row->setSpacing(qRound(st.spacing));

    m_mark = new SymbolLabel(QStringLiteral("asterisk"), st.markSize, Palette::primary(), 0, QFont::DemiBold, this);
    m_row->addWidget(m_mark, 0, Qt::AlignVCenter);
    m_title = new TitleText(this);
    m_row->addWidget(m_title, 0, Qt::AlignVCenter);
    m_badge = new PaintedView<ModeBadge>({}, this);
    m_row->addWidget(m_badge, 0, Qt::AlignVCenter);
    // A spacer gets no layout spacing of its own, so it carries the one the
    // row would put between it and the status.
    m_row->addSpacerItem(
        new QSpacerItem(qRound(st.minimumGap + st.spacing), 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_status = new StatusText(this);
    m_row->addWidget(m_status, 0, Qt::AlignVCenter);

    m_buttons = new QWidget(this);
    auto *group = new QHBoxLayout(m_buttons);
    const int ring = qRound(st.groupPadding);
    group->setContentsMargins(ring, ring, ring, ring);
    group->setSpacing(0);
    m_refresh = new IconButton(RefreshGlyph::symbol(), st.button, m_buttons);
    m_settings = new IconButton(QStringLiteral("gearshape"), st.button, m_buttons);
    m_settings->setToolTip(QStringLiteral("Settings"));
    group->addWidget(m_refresh);
    group->addWidget(m_settings);
    m_row->addWidget(m_buttons, 0, Qt::AlignVCenter);

    m_glyph = new RefreshGlyph(m_refresh, [button = m_refresh](qreal degrees) { button->setRotation(degrees); },
                               [&store] { return store.now(); });
    connect(m_refresh, &QAbstractButton::clicked, this, &MainHeader::refreshClicked);
    connect(m_settings, &QAbstractButton::clicked, this, [this] {
        if (m_openSettings)
            m_openSettings();
    });

    m_timeline.setInterval(st.statusIntervalMs);
    connect(&m_timeline, &QTimer::timeout, this, [this] {
        m_timelineDate = m_store.now();
        followStatus();
    });
    m_timelineDate = store.now();

    followTitle();
    follow();
    connect(&store, &Store::changed, this, [this](Store::Field field) {
        switch (field) {
        case Store::Field::accounts:
            followTitle();
            follow();
            break;
        case Store::Field::selection:
        case Store::Field::isRefreshing:
        case Store::Field::lastUpdated:
            follow();
            break;
        default:
            break;
        }
    });
    connect(&Appearance::instance(), &Appearance::changed, this, [this] { update(); });
}

ModeBadge::Mode MainHeader::mode(const QList<bool> &livemodes)
{
    const bool anyTest = livemodes.contains(false);
    const bool anyLive = livemodes.contains(true);
    if (!anyTest)
        return ModeBadge::Mode::live;
    return anyLive ? ModeBadge::Mode::mixed : ModeBadge::Mode::test;
}

QString MainHeader::statusText(bool refreshing, const std::optional<QDateTime> &lastUpdated, const QDateTime &now)
{
    if (refreshing)
        return QStringLiteral("Syncing");
    if (!lastUpdated)
        return {};
    return age(*lastUpdated, now);
}

QString MainHeader::refreshTooltip(const std::optional<QDateTime> &lastUpdated, const QDateTime &now)
{
    if (!lastUpdated)
        return QStringLiteral("Refresh now");
    return QStringLiteral("Updated ") + age(*lastUpdated, now) + QStringLiteral(". Refresh now");
}

QWidget *MainHeader::titleText() const
{
    return m_menu ? nullptr : m_title;
}

QString MainHeader::title() const
{
    return m_menu ? m_menu->shownTitle() : m_title->text();
}

QString MainHeader::status() const
{
    return m_status->text();
}

QRectF MainHeader::buttonCapsule() const
{
    return QRectF(m_buttons->geometry());
}

QRect MainHeader::markArea() const
{
    return m_mark->geometry();
}

void MainHeader::followTitle()
{
    const QList<AccountConfig> &accounts = m_store.accounts();
    if (accounts.size() >= 2) {
        if (!m_menu) {
            m_menu = new AccountMenu(m_store, this);
            m_row->replaceWidget(m_title, m_menu);
            m_title->hide();
            m_menu->show();
        }
        return;
    }
    if (m_menu) {
        m_row->replaceWidget(m_menu, m_title);
        m_menu->hide();
        m_menu->deleteLater();
        m_menu = nullptr;
        m_title->show();
    }
    m_title->setText(accounts.isEmpty() ? kAppName : accounts.first().name);
}

void MainHeader::follow()
{
    QList<bool> livemodes;
    for (const AccountEngine *engine : m_store.selectedEngines())
        livemodes << engine->config().livemode;
    m_badge->setMark(ModeBadge{mode(livemodes)});
    m_glyph->setSpinning(m_store.isRefreshing());
    m_refresh->setToolTip(refreshTooltip(m_store.lastUpdated(), m_store.now()));
    followStatus();
}

void MainHeader::followStatus()
{
    m_status->setText(statusText(m_store.isRefreshing(), m_store.lastUpdated(), m_timelineDate));
}

void MainHeader::refreshClicked()
{
    m_store.refresh();
    m_store.stats().capture(QStringLiteral("refresh_clicked"), {{QStringLiteral("from"), QStringLiteral("button")}});
}

void MainHeader::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timeline starts again, its first entry the moment of showing.
    m_timelineDate = m_store.now();
    followStatus();
    m_timeline.start();
}

void MainHeader::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timeline.stop();
}

void MainHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    GlassSurface::paint(p, Shapes::capsule(buttonCapsule()), Appearance::instance().scheme(), m_style.glass);
}

} // namespace zephlow
