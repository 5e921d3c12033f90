/*
 * Converts saved accounts and customer records to and from JSON, and permissions to and from their
 * raw strings. The writers append one object to the caller's buffer; the fromJson readers give
 * back a whole record or nothing, never a partly filled one. Absent optional values are left out
 * on writing and accepted on reading, so both directions must change together.
 */
#include "sync/account_record.h"

#include "core/str.h"
#include "sync/json_writer.h"

#include <array>

namespace zephlow {

namespace {

// Indexed by the enumeration's value.
constexpr std::array<QStringView, 3> kPermissionValues = { u"products", u"customers", u"sources" };

// A key that may be missing or null; any other value must be text.
bool readOptionalText(const JsonObject &object, std::string_view key, std::optional<QString> &out)
{
    const std::optional<JsonValue> value = object.value(key);
    // Missing and null both succeed and leave out untouched; a number, say, makes text() empty and
    // the result false.
    if (!value || value->isNull())
        return true;
    out = value->text();
    return out.has_value();
}

} // namespace

// AccountConfig

void AccountConfig::writeJson(QByteArray &out) const
{
    out.append('{');
    jsonw::key(out, "id", true);
    jsonw::text(out, id);
    jsonw::key(out, "name");
    jsonw::text(out, name);
    jsonw::key(out, "keyHint");
    jsonw::text(out, keyHint);
    jsonw::key(out, "livemode");
    jsonw::boolean(out, livemode);
    jsonw::key(out, "color");
    jsonw::integer(out, color);
    if (keychainName) {
        jsonw::key(out, "keychainName");
        jsonw::text(out, *keychainName);
    }
    out.append('}');
}

QByteArray AccountConfig::toJson() const
{
    QByteArray out;
    writeJson(out);
    return out;
}

std::optional<AccountConfig> AccountConfig::fromJson(const JsonObject &object)
{
    AccountConfig config;
    std::optional<QString> id = object.text("id");
    std::optional<QString> name = object.text("name");
    std::optional<QString> keyHint = object.text("keyHint");
    const std::optional<bool> livemode = object.boolean("livemode");
    const std::optional<qint64> color = object.integer("color");
    // All five are checked before the dereferences below, which would be undefined on an absent
    // value.
    if (!id || !name || !keyHint || !livemode || !color)
        return std::nullopt;
    if (!readOptionalText(object, "keychainName", config.keychainName))
        return std::nullopt;
    config.id = std::move(*id);
    // Cut here too, for a name an earlier version stored whole.
    config.name = Str::cut(*name, Str::maxNameLength);
    config.keyHint = std::move(*keyHint);
    config.livemode = *livemode;
    config.color = *color;
    return config;
}

size_t qHash(const AccountConfig &config, size_t seed) noexcept
{
    // Covers the same fields as operator==, so equal accounts hash alike. has_value() is mixed in
    // separately because an absent keychainName and an empty one both reach value_or as an empty
    // string.
    return qHashMulti(seed, config.id, config.name, config.keyHint, config.livemode, config.color,
        config.keychainName.has_value(), config.keychainName.value_or(QString()));
}

// CustomerInfo

std::optional<QString> CustomerInfo::display() const
{
    // An empty name counts as none, so a record with name "" and an e-mail shows the e-mail.
    if (name && !name->isEmpty())
        return name;
    if (email && !email->isEmpty())
        return email;
    return std::nullopt;
}

CustomerInfo CustomerInfo::fromStripe(const JsonObject &customer)
{
    return { customer.text("name"), customer.text("email"), customer.integer("created") };
}

void CustomerInfo::writeJson(QByteArray &out) const
{
    out.append('{');
    // Stays true until a key is written: with only created set, that key is still the first, and
    // with nothing set the result is {}.
    bool first = true;
    if (name) {
        jsonw::key(out, "name", first);
        jsonw::text(out, *name);
        first = false;
    }
    if (email) {
        jsonw::key(out, "email", first);
        jsonw::text(out, *email);
        first = false;
    }
    if (created) {
        jsonw::key(out, "created", first);
        jsonw::integer(out, *created);
    }
    out.append('}');
}

std::optional<CustomerInfo> CustomerInfo::fromJson(const JsonObject &object)
{
    CustomerInfo info;
    if (!readOptionalText(object, "name", info.name) || !readOptionalText(object, "email", info.email))
        return std::nullopt;
    // A created of null reads as absent, while one that is not an integer rejects the whole
    // record.
    if (const std::optional<JsonValue> created = object.value("created"); created && !created->isNull()) {
        info.created = created->integer();
        if (!info.created)
            return std::nullopt;
    }
    return info;
}

// Permission

QString Permissions::rawValue(Permission permission)
{
    return kPermissionValues.at(size_t(permission)).toString();
}

std::optional<Permission> Permissions::fromRaw(QStringView raw)
{
    // The index found becomes the case, so "customers" at index 1 gives Permission::customers; the
    // table must keep the enumeration's order.
    for (size_t i = 0; i < kPermissionValues.size(); ++i) {
        if (kPermissionValues[i] == raw)
            return Permission(i);
    }
    return std::nullopt;
}

const QList<Permission> &Permissions::allCases()
{
    // Built once on first use, so the returned reference stays valid. A new case has to be added
    // here and to kPermissionValues.
    static const QList<Permission> cases
        = { Permission::products, Permission::customers, Permission::sources };
    return cases;
}

} // namespace zephlow
