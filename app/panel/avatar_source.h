// Customers' pictures, as the screens ask for them. The shell's loader
// fetches and caches them; until it is given, there are none and the
// initials show.
#pragma once

#include "store/settings.h"

#include <QCoroTask>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace zephlow {

class AvatarSource
{
public:
    virtual ~AvatarSource() = default;

    // The customer's picture, or none; never fails.
    [[nodiscard]] virtual QCoro::Task<std::optional<QImage>> image(std::optional<QString> email, QString seed,
                                                                   AvatarStyle style, bool gravatar) = 0;

    // The source of this process, asked for when a screen first needs it.
    [[nodiscard]] static AvatarSource &shared();
    static void provide(std::function<AvatarSource &()> source);
};

} // namespace zephlow
