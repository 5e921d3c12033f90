// The small records an account engine, its cache and the store share: the
// saved account, what is known of one customer, and the rights a key may lack.
#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace zephlow {

// One connected Stripe account as the store saves it.
struct AccountConfig {
    // Names the account everywhere, its cache folder included.
    QString id;
    QString name;
    // A recognisable, non-secret fragment of the key.
    QString keyHint;
    bool livemode = true;
    // Index among the palette's account hues.
    qint64 color = 0;
    // The key store's name for this account's key, when not the default
    // "account." + id.
    std::optional<QString> keychainName;

    // {"id", "name", "keyHint", "livemode", "color"} and "keychainName" when set.
    void writeJson(QByteArray &out) const;
    [[nodiscard]] QByteArray toJson() const;
    // Absent when one of the five required keys is missing or of another kind.
    [[nodiscard]] static std::optional<AccountConfig> fromJson(const JsonObject &object);

    friend bool operator==(const AccountConfig &, const AccountConfig &) = default;
};

size_t qHash(const AccountConfig &config, size_t seed = 0) noexcept;

// What is known of one Stripe customer. A record with nothing known marks a
// customer Stripe no longer has.
struct CustomerInfo {
    std::optional<QString> name;
    std::optional<QString> email;
    // Unix seconds.
    std::optional<qint64> created;

    // The name, else the e-mail; the first that is not empty.
    [[nodiscard]] std::optional<QString> display() const;

    // From a Stripe customer object; values of another kind read as absent.
    [[nodiscard]] static CustomerInfo fromStripe(const JsonObject &customer);

    // The stored form: each key left out when absent.
    void writeJson(QByteArray &out) const;
    // Every key may be missing or null; a value of another kind makes the
    // record unreadable.
    [[nodiscard]] static std::optional<CustomerInfo> fromJson(const JsonObject &object);

    friend bool operator==(const CustomerInfo &, const CustomerInfo &) = default;
};

// An API right a restricted key may lack. Raw values are the case names.
enum class Permission { products, customers, sources };

struct Permissions {
    [[nodiscard]] static QString rawValue(Permission permission);
    // The case whose raw value equals raw exactly (case-sensitive).
    [[nodiscard]] static std::optional<Permission> fromRaw(QStringView raw);
    // Every case in declaration order.
    [[nodiscard]] static const QList<Permission> &allCases();
};

inline size_t qHash(Permission permission, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(permission), seed);
}

} // namespace zephlow
