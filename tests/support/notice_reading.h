// How a notification server reads a notification's text: its direction from
// its first strong letter, looking past isolates.
#pragma once

#include <QString>

#include <gtest/gtest.h>

namespace zephlow::test {

// Whether text opens with a left-to-right mark, and every character that
// could turn a line's order stands inside an isolate that is closed again.
inline ::testing::AssertionResult readsLeftToRightWithItsPartsIsolated(const QString &text)
{
    const auto fail = [&](const char *why) {
        return ::testing::AssertionFailure() << why << ": \"" << text.toStdString() << "\"";
    };
    if (!text.startsWith(QChar(0x200e)))
        return fail("does not open with U+200E");
    int depth = 0;
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
            ++depth;
            break;
        case QChar::DirPDI:
            if (depth == 0)
                return fail("closes an isolate it never opened");
            --depth;
            break;
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirLRE:
        case QChar::DirRLE:
        case QChar::DirLRO:
        case QChar::DirRLO:
        case QChar::DirPDF:
            if (depth == 0)
                return fail("a part that reads right to left is not isolated");
            break;
        default:
            break;
        }
    }
    if (depth != 0)
        return fail("leaves an isolate open");
    return ::testing::AssertionSuccess();
}

} // namespace zephlow::test
