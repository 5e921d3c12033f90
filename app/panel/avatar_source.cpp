/*
 * Holds the function that leads to the process's picture source, with a fallback that finds no
 * picture.
 */
#include "panel/avatar_source.h"

#include <utility>

namespace zephlow {

namespace {

class NoPictures final : public AvatarSource
{
public:
    QCoro::Task<std::optional<QImage>> image(std::optional<QString>, QString, AvatarStyle, bool) override
    {
        co_return std::nullopt;
    }
};

std::function<AvatarSource &()> &provider()
{
    static std::function<AvatarSource &()> value;
    return value;
}

} // namespace

AvatarSource &AvatarSource::shared()
{
    // Asked anew on each call, so a source provided later takes effect from the next one.
    if (provider())
        return provider()();
    static NoPictures none;
    return none;
}

void AvatarSource::provide(std::function<AvatarSource &()> source)
{
    provider() = std::move(source);
}

} // namespace zephlow
