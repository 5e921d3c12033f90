// The card designs and sizes a share image is made in. Their raw values are
// what settings and file names store.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace zephlow {

enum class ShareDesign { chart, breakdown, dark };
enum class ShareSize { landscape, fiveFour, square, portrait };

struct ShareDesigns {
    [[nodiscard]] static const QList<ShareDesign> &allCases();
    [[nodiscard]] static QString rawValue(ShareDesign design);
    // Exact, case-sensitive match of a raw value.
    [[nodiscard]] static std::optional<ShareDesign> fromRawValue(const QString &raw);
    // The name the design picker shows and exported files carry.
    [[nodiscard]] static QString title(ShareDesign design);
    // The dark design draws its card in the dark palette.
    [[nodiscard]] static bool isDark(ShareDesign design) { return design == ShareDesign::dark; }
};

struct ShareSizes {
    [[nodiscard]] static const QList<ShareSize> &allCases();
    [[nodiscard]] static QString rawValue(ShareSize size);
    [[nodiscard]] static std::optional<ShareSize> fromRawValue(const QString &raw);
    // Canvas dimensions in points.
    [[nodiscard]] static qreal width(ShareSize size);
    [[nodiscard]] static qreal height(ShareSize size);
    // The aspect label of the size picker, such as "16:9".
    [[nodiscard]] static QString label(ShareSize size);
    // Card scale factor: every length of the card content is a base value
    // times k.
    [[nodiscard]] static qreal k(ShareSize size) { return size == ShareSize::landscape ? 1.0 : 1.38; }
};

} // namespace zephlow
