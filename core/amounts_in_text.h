// The amounts Money wrote into a text (a phrase, a line of a screen), found
// so that a line can be broken and cut around them and can write them in
// their short form: each one is read back by Money::read, so a count, a
// quantity or a date is never taken for an amount.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace zephlow {

struct AmountInText {
    // The amount as written, its isolate included when it has one.
    qsizetype start = 0;
    qsizetype end = 0;
    // The amount with what is written onto it, up to the spaces around it
    // ("(", "/mo)"), and a price's interval (" every 2 wk)"): a piece that
    // a line is never broken or cut inside.
    qsizetype pieceStart = 0;
    qsizetype pieceEnd = 0;
    // What stands in its place in short form; empty when it is short
    // already or could not be read.
    QString shortForm;

    bool operator==(const AmountInText &) const = default;
};

// Where the count of a price's interval written at at ends, just past the
// "2" of " every 2 wk", when one is written there.
[[nodiscard]] std::optional<qsizetype> intervalCountEnd(QStringView text, qsizetype at);

// A text with the amounts found in it.
struct FigureText {
    QString text;
    QList<AmountInText> amounts;

    [[nodiscard]] static FigureText of(const QString &text);
    // Whether any amount has a short form.
    [[nodiscard]] bool shortens() const;
    // The text with every amount that has one in its short form.
    [[nodiscard]] FigureText shortened() const;
    // Only the amounts whose pieces are wider than width (by measure) in
    // their short form.
    template <typename Measure> [[nodiscard]] FigureText shortenedWhere(const Measure &wide) const
    {
        QList<bool> which;
        for (const AmountInText &a : amounts)
            which << (!a.shortForm.isEmpty() && wide(a));
        return replaced(which);
    }
    // Whether at lies inside a piece, so that no line may start or end there.
    [[nodiscard]] bool insidePiece(qsizetype at) const;

private:
    [[nodiscard]] FigureText replaced(const QList<bool> &which) const;
};

} // namespace zephlow
