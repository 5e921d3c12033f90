// The MRR tab: the headline figure, how it adds up with the two switches
// that match Stripe's rules, the last 30 days of movement, the subscription
// counts and, while several accounts are combined, each account's MRR. The
// model is rebuilt when a store field it reads changes, per-account figures
// included; painting only reads it.
#pragma once

#include "screens/mrr/movement_table.h"
#include "screens/mrr/mrr_texts.h"
#include "panel/screen_table.h"

#include <QDateTime>
#include <QList>
#include <QWidget>
#include <optional>

namespace zephlow {

class CappedScroll;
class MiniSwitch;
class MovementTableView;
class MrrHeroView;
class MrrLinesView;
class Store;
class TextBlock;

struct MrrTabModel {
    MrrHero hero;
    QList<MrrLine> breakdown;
    bool subtractLimited = false;
    bool churnOnSchedule = true;
    QString footnote;
    MovementTableModel movement;
    QList<MrrLine> counts;
    // Only while two or more accounts are combined.
    std::optional<QList<MrrLine>> accounts;

    [[nodiscard]] static MrrTabModel make(const Store &store, const QDateTime &now);
    // One line per account with an engine, in the accounts' order, each
    // with the MRR of that account alone.
    [[nodiscard]] static QList<MrrLine> accountLines(const Store &store, const QDateTime &now);

    bool operator==(const MrrTabModel &) const = default;
};

class MrrScreen : public QWidget {
    Q_OBJECT

public:
    explicit MrrScreen(Store &store, QWidget *parent = nullptr);

    [[nodiscard]] const MrrTabModel &model() const { return m_model; }
    // Builds the model from the store now (the observer does it once per
    // turn after a change).
    void rebuild();

    [[nodiscard]] MrrHeroView *hero() const { return m_hero; }
    [[nodiscard]] MrrLinesView *breakdown() const { return m_breakdown; }
    [[nodiscard]] MiniSwitch *subtractSwitch() const { return m_subtract; }
    [[nodiscard]] MiniSwitch *churnSwitch() const { return m_churn; }
    [[nodiscard]] MovementTableView *movement() const { return m_movement; }
    [[nodiscard]] MrrLinesView *counts() const { return m_counts; }
    // Hidden unless several accounts are combined.
    [[nodiscard]] QWidget *accountsSection() const { return m_accountsSection; }
    [[nodiscard]] MrrLinesView *accounts() const { return m_accounts; }
    [[nodiscard]] CappedScroll *scroll() const { return m_scroll; }
    // How many times the model was built, for tests of what rebuilds it.
    [[nodiscard]] int builds() const { return m_builds; }

private:
    Store &m_store;
    MrrTabModel m_model;
    int m_builds = 0;

    MrrHeroView *m_hero = nullptr;
    MrrLinesView *m_breakdown = nullptr;
    MiniSwitch *m_subtract = nullptr;
    MiniSwitch *m_churn = nullptr;
    TextBlock *m_footnote = nullptr;
    MovementTableView *m_movement = nullptr;
    MrrLinesView *m_counts = nullptr;
    QWidget *m_accountsSection = nullptr;
    MrrLinesView *m_accounts = nullptr;
    CappedScroll *m_scroll = nullptr;
};

} // namespace zephlow
