// How a kind of fact shows: its symbol and its colour family.
#pragma once

#include "core/fact.h"
#include "ui/palette.h"

namespace zephlow {

struct FactLook {
    [[nodiscard]] static QString symbol(FactKind kind);
    [[nodiscard]] static const Palette::Hue &hue(FactKind kind);
};

} // namespace zephlow
