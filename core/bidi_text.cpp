#include "core/bidi_text.h"


namespace zephlow {

namespace {

constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;

// Characters that can order a line other than left to right.
bool turns(QChar::Direction d)
{
    switch (d) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
        return true;
    default:
        return false;
    }
}

// The directions of text's characters, one per code point.
template<typename F>
void eachDirection(QStringView text, F &&f)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (!f(QChar::direction(c)))
            return;
    }
}

} // namespace

QString BidiText::isolated(const QString &text)
{
    int depth = 0;
    bool wrap = false;
    eachDirection(text, [&](QChar::Direction d) {
        if (d == QChar::DirLRI || d == QChar::DirRLI || d == QChar::DirFSI)
            ++depth;
        else if (d == QChar::DirPDI && depth > 0)
            --depth;
        else if (depth == 0 && turns(d))
            wrap = true;
        return !wrap;
    });
    // An isolate left open would take in the rest of the line.
    if (!wrap && depth == 0)
        return text;
    return QChar(kFirstStrongIsolate) + text + QChar(kPopDirectionalIsolate);
}

bool BidiText::leftToRightOnly(QStringView text)
{
    bool only = true;
    eachDirection(text, [&](QChar::Direction d) {
        only = !turns(d) && d != QChar::DirLRI && d != QChar::DirRLI && d != QChar::DirFSI && d != QChar::DirPDI;
        return only;
    });
    return only;
}

} // namespace zephlow
