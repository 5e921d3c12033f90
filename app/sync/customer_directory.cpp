/*
 * Finds a customer's display text and picks the customers still to be looked up. It sends no
 * requests and changes neither records nor fetching; its user updates both around each look-up.
 */
#include "sync/customer_directory.h"

#include "core/stripe_client.h"

namespace zephlow {

QString CustomerDirectory::path(const QString &customer)
{
    return QStringLiteral("customers/") + StripeClient::segment(customer);
}

std::optional<QString> CustomerDirectory::name(
    const std::optional<QString> &customer, const QHash<QString, QString> &inlineNames) const
{
    if (!customer)
        return std::nullopt;
    if (const auto found = records.constFind(*customer); found != records.constEnd()) {
        // A record with nothing to show falls through to the inline names.
        if (std::optional<QString> display = found->display())
            return display;
    }
    if (const auto found = inlineNames.constFind(*customer); found != inlineNames.constEnd())
        return *found;
    return std::nullopt;
}

QStringList CustomerDirectory::toFetch(const QList<Story> &stories, int limit) const
{
    // Two passes put payments-only stories last, each group in its given order, so the limit cuts
    // those first. The pointers refer into stories, which must not change meanwhile.
    QList<const Story *> ordered;
    for (const Story &story : stories) {
        if (!story.isPaymentsOnly())
            ordered.append(&story);
    }
    for (const Story &story : stories) {
        if (story.isPaymentsOnly())
            ordered.append(&story);
    }

    QStringList collected;
    for (const Story *story : std::as_const(ordered)) {
        if (collected.size() >= limit)
            break;
        const std::optional<QString> &customer = story->customerId;
        if (!customer || customer->isEmpty() || records.contains(*customer) || fetching.contains(*customer)
            || collected.contains(*customer))
            continue;
        collected.append(*customer);
    }
    return collected;
}

} // namespace zephlow
