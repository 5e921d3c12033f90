/*
 * Holds the fixed facts of each design and size. Sizes read theirs from one table, designs from
 * switches. Reading a raw value back compares it with rawValue() of every entry in allCases(), so
 * the two directions agree, but a case left out of that list could be written and not read back.
 */
#include "share/share_design.h"

namespace zephlow {

namespace {

struct SizeInfo {
    const char *raw;
    qreal width;
    qreal height;
    const char *label;
};

const SizeInfo &info(ShareSize size)
{
    static const SizeInfo sizes[] = {
        {"landscape", 1200, 675, "16:9"},
        {"fiveFour", 1350, 1080, "5:4"},
        {"square", 1080, 1080, "1:1"},
        {"portrait", 1080, 1350, "4:5"},
    };
    // The enum's number is the row, with no range check: the rows must keep the order of
    // ShareSize, and a new size needs its row at the same position.
    return sizes[int(size)];
}

} // namespace

const QList<ShareDesign> &ShareDesigns::allCases()
{
    static const QList<ShareDesign> cases {ShareDesign::chart, ShareDesign::breakdown, ShareDesign::dark};
    return cases;
}

QString ShareDesigns::rawValue(ShareDesign design)
{
    switch (design) {
    case ShareDesign::chart:
        return QStringLiteral("chart");
    case ShareDesign::breakdown:
        return QStringLiteral("breakdown");
    case ShareDesign::dark:
        return QStringLiteral("dark");
    }
    // Reached only by a number that is none of the named designs.
    return {};
}

std::optional<ShareDesign> ShareDesigns::fromRawValue(const QString &raw)
{
    for (ShareDesign design : allCases()) {
        if (raw == rawValue(design))
            return design;
    }
    return std::nullopt;
}

QString ShareDesigns::title(ShareDesign design)
{
    switch (design) {
    case ShareDesign::chart:
        return QStringLiteral("Chart");
    case ShareDesign::breakdown:
        return QStringLiteral("Breakdown");
    case ShareDesign::dark:
        return QStringLiteral("Dark");
    }
    return {};
}

const QList<ShareSize> &ShareSizes::allCases()
{
    static const QList<ShareSize> cases {
        ShareSize::landscape, ShareSize::fiveFour, ShareSize::square, ShareSize::portrait};
    return cases;
}

QString ShareSizes::rawValue(ShareSize size)
{
    return QString::fromLatin1(info(size).raw);
}

std::optional<ShareSize> ShareSizes::fromRawValue(const QString &raw)
{
    for (ShareSize size : allCases()) {
        if (raw == rawValue(size))
            return size;
    }
    // An unknown text, an empty one or another case such as "Square" gives no size; the caller
    // picks the fallback.
    return std::nullopt;
}

qreal ShareSizes::width(ShareSize size)
{
    return info(size).width;
}

qreal ShareSizes::height(ShareSize size)
{
    return info(size).height;
}

QString ShareSizes::label(ShareSize size)
{
    return QString::fromLatin1(info(size).label);
}

} // namespace zephlow
