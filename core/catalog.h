// Texts for subscription items: product names, price texts and the two forms
// used in sentences.
#pragma once

#include "core/sub_item.h"

#include <QHash>
#include <QString>
#include <optional>

namespace zephlow {

struct Catalog {
    // Stripe product id to product name.
    QHash<QString, QString> products;

    // The product's name when known, else the price's nickname.
    [[nodiscard]] std::optional<QString> name(const SubItem &item) const;
    // The name as it goes into an English phrase: isolated when it could
    // turn the phrase's direction (BidiText::isolated), and a huge one cut
    // with "…" after its first thousand characters.
    [[nodiscard]] std::optional<QString> phraseName(const SubItem &item) const;
    // "$99/mo", "$99 every 3 mo", or "usage-based".
    [[nodiscard]] QString price(const SubItem &item) const;
    // "Pro ($99/mo)", or "the $99/mo plan" without a name.
    [[nodiscard]] QString label(const SubItem &item) const;
    // The form for add-ons: "Seats ×5", or "a $5/mo add-on" without a name.
    [[nodiscard]] QString shortText(const SubItem &item) const;

    friend bool operator==(const Catalog &, const Catalog &) = default;
};

} // namespace zephlow
