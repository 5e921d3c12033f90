// The colours of the share cards, named by role. Cards choose their own
// light or dark palette by design, whatever the application's scheme.
#pragma once

#include <QColor>

namespace zephlow {

// The card palette: the payment service's brand accents and the card texts.
struct Stripe {
    static QColor purple(); // expansion rows, product badge, chart line
    static QColor green(); // new MRR, a net gain
    static QColor red(); // churn, a net loss
    static QColor text(bool dark); // labels and figures
    static QColor muted(bool dark); // secondary texts, tick labels, glyphs
};

struct CardColors {
    static QColor fill(bool dark); // the card itself
    static QColor shadow(bool dark); // the card's drop shadow
    static QColor border(bool dark); // hairline inside the card's edge
    static QColor track(); // bar tracks, dividers of the light cards
    static QColor contraction(); // the contraction row and tile
    static QColor gridLine(bool dark);
    static QColor previousLine(bool dark); // last month's dotted line
    static QColor areaTop(bool dark); // the month's gradient under its line
    static QColor areaBottom(bool dark);
    static QColor endDotFill(bool dark);
    static QColor pillText(bool up, bool dark);
    static QColor pillFill(bool up, bool dark);
    static QColor tileFill(); // a movement tile that is not highlighted
    static QColor title(); // the canvas title
    static QColor titleShadow();
};

// The maker mark looks the same on every design.
struct MakerColors {
    static QColor capsuleFill();
    static QColor capsuleBorder();
    static QColor text();
    static QColor asteriskTop(); // amber-yellow end of each bar
    static QColor asteriskBottom(); // orange end
};

} // namespace zephlow
