// One frame of a 10,000-row list scrolled to its middle, painted through the
// keyed list, next to a bare loop that paints the same rows straight onto
// the same image; and a refresh that inserts a row at the top.
#include "ui/capped_scroll.h"
#include "ui/fonts.h"
#include "ui/keyed_list.h"
#include "ui/render_image.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

namespace zephlow {
namespace {

// Three benchmarks run in one process under an offscreen QApplication. Two paint the same rows
// through the same paintRow, at the same scroll offset and into images made alike, so the gap
// between them is the cost of the widget path. The third times setRows alone, with a row painter
// that does nothing.
constexpr int kRows = 10000;
constexpr qreal kRowHeight = 44;
constexpr QSizeF kView{400, 640};

struct RowText {
    QString title;
    QString detail;
};

const QList<RowText> &texts()
{
    // Built on the first call and kept, so later frames only index into it. Row 5000 gets the
    // amount 5000 % 977 = 115, shown as "+$115.00".
    static const QList<RowText> list = [] {
        QList<RowText> l;
        for (int i = 0; i < kRows; ++i)
            l << RowText{QStringLiteral("Customer %1 upgraded to Pro").arg(i), QStringLiteral("+$%1.00").arg(i % 977)};
        return l;
    }();
    return list;
}

// Keys follow the number, not the position: rows(0) and rows(1) share 9,999 keys, shifted by one
// place.
QList<KeyedRow> rows(int first = 0)
{
    QList<KeyedRow> list;
    list.reserve(kRows + 1);
    for (int i = first; i < first + kRows; ++i)
        list << KeyedRow{QStringLiteral("evt_%1").arg(i), kRowHeight, i % 50 == 0};
    return list;
}

// What a story row paints: a tinted background, a title and an amount.
void paintRow(QPainter &p, const RowText &text, const QRectF &r, bool hover, const PaintContext &c)
{
    // Made on the first paint, once main has its QApplication, and then reused by both frame
    // benchmarks.
    static const QFont title = Fonts::system(13, QFont::Medium);
    static const QFont detail = Fonts::system(11);
    if (hover)
        p.fillRect(r, c.color(Palette::primary(), 0.06));
    p.setPen(c.color(Palette::primary()));
    p.setFont(title);
    // The point is the text's baseline, so 20 and 36 put both lines inside the 44-high row.
    p.drawText(QPointF(r.left() + 16, r.top() + 20), text.title);
    p.setPen(c.color(Palette::secondary()));
    p.setFont(detail);
    p.drawText(QPointF(r.left() + 16, r.top() + 36), text.detail);
}

const PaintContext kContext{Scheme::light, 2};

void BM_KeyedListFrame(benchmark::State &state)
{
    auto *list = new KeyedList([](QPainter &p, qsizetype i, const QRectF &r, ButtonState s, const PaintContext &c) {
        paintRow(p, texts()[i], r, s.hover, c);
    });
    list->setRows(rows());
    CappedScroll area(kView.height(), std::nullopt, true, list);
    area.resize(kView.toSize());
    area.show();
    // A scroll bar clamps its value to its range, so pending layout runs before the value is set.
    QCoreApplication::processEvents();
    area.verticalScrollBar()->setValue(int(kRows / 2 * kRowHeight + 13));
    QImage image = blankImage(kView, kContext, Palette::panel().light);
    for (auto _ : state) {
        area.viewport()->render(&image, {}, {}, QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_KeyedListFrame)->Unit(benchmark::kMicrosecond);

void BM_BareRowsFrame(benchmark::State &state)
{
    // 5000 * 44 + 13 = 220013; the odd 13 leaves a row cut at the top edge.
    const qreal top = kRows / 2 * kRowHeight + 13;
    QImage image = blankImage(kView, kContext, Palette::panel().light);
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(0, -top);
        const int first = int(top / kRowHeight);
        // Inclusive: 220653 / 44 gives 5014, so rows 5000 to 5014 are painted, 15 in all.
        const int last = int((top + kView.height()) / kRowHeight);
        for (int i = first; i <= last; ++i)
            paintRow(p, texts()[i], QRectF(0, i * kRowHeight, kView.width(), kRowHeight), false, kContext);
        // Painting is finished before the pixels are read.
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BareRowsFrame)->Unit(benchmark::kMicrosecond);

void BM_KeyedListRefresh(benchmark::State &state)
{
    KeyedList list([](QPainter &, qsizetype, const QRectF &, ButtonState, const PaintContext &) {});
    const QList<KeyedRow> a = rows(0);
    const QList<KeyedRow> b = rows(1);
    bool flip = false;
    for (auto _ : state) {
        // The first pass fills an empty list; after that, passes alternate between adding evt_0 at
        // the top and dropping it, with evt_10000 changing at the bottom.
        list.setRows(flip ? a : b);
        flip = !flip;
    }
}
BENCHMARK(BM_KeyedListRefresh)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zephlow

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
