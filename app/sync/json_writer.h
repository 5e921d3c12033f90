// Small pieces for writing compact JSON by hand, for the files written often
// or large enough that building a document first would cost.
#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QString>

namespace zephlow::jsonw {

// ",\"key\":" or, first in an object, "\"key\":".
inline void key(QByteArray &out, const char *name, bool first = false)
{
    if (!first)
        out.append(',');
    out.append('"').append(name).append("\":");
}

inline void integer(QByteArray &out, qint64 value)
{
    out.append(QByteArray::number(value));
}

inline void boolean(QByteArray &out, bool value)
{
    out.append(value ? "true" : "false");
}

inline void text(QByteArray &out, const QString &value)
{
    appendJsonString(out, value);
}

} // namespace zephlow::jsonw
