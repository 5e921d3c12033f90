// The base of the kit's painted widgets. A painted widget draws in the paint
// context of its window (or of the offscreen render it is in) and repaints
// when the desktop's scheme changes. ModelView adds a model value and a pure
// layout(model, width), computed when either changes and read by painting
// and hit-testing alike; setting an equal model does nothing.
#pragma once

#include "ui/paint_context.h"
#include "ui/pixel_replay.h"
#include "ui/shapes.h"

#include <QWidget>

#include <memory>
#include <optional>

class QPainter;

namespace zephlow {

class PaintedWidget : public QWidget
{
public:
    explicit PaintedWidget(QWidget *parent = nullptr);

    [[nodiscard]] PaintContext paintContext() const { return PaintContext::of(this); }

    // Copies back what the last paint left while paintState(), the context
    // and the pixels under the widget are unchanged, instead of painting
    // again; for widgets whose look depends on nothing else. Kept while shown.
    void setKeepsPixels(bool keeps);
    // The bytes of the kept pixels, for tests and measures.
    [[nodiscard]] qsizetype keptBytes() const { return m_replay ? m_replay->bytes() : 0; }

protected:
    // Antialiased, in the widget's coordinates.
    virtual void paint(QPainter &p, const PaintContext &context) = 0;
    // What the look depends on besides the context, for kept pixels.
    [[nodiscard]] virtual quint64 paintState() const { return 0; }
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<PixelReplay> m_replay;
};

// Layout: a value with a `QSizeF size`, what the model takes at that width.
template<class Model, class Layout>
class ModelView : public PaintedWidget
{
public:
    explicit ModelView(Model model = {}, QWidget *parent = nullptr)
        : PaintedWidget(parent)
        , m_model(std::move(model))
    {
    }

    [[nodiscard]] const Model &model() const { return m_model; }
    // Whether the model changed; only then is it laid out and repainted.
    bool setModel(Model model)
    {
        if (model == m_model)
            return false;
        m_model = std::move(model);
        m_layout.reset();
        m_probe.reset();
        updateGeometry();
        update();
        return true;
    }

    // The layout at the current width.
    [[nodiscard]] const Layout &layout() const
    {
        if (!m_layout || m_layoutWidth != width()) {
            m_layout = makeLayout(m_model, width());
            m_layoutWidth = width();
            ++m_layoutCount;
        }
        return *m_layout;
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        if (w == width())
            return ceilSize(layout().size).height();
        if (!m_probe || m_probe->first != w)
            m_probe.emplace(w, ceilSize(makeLayout(m_model, w).size).height());
        return m_probe->second;
    }
    QSize sizeHint() const override
    {
        const QSize natural = ceilSize(makeLayout(m_model, kUnbounded).size);
        return {natural.width(), heightForWidth(natural.width())};
    }

protected:
    static constexpr qreal kUnbounded = 1e6;

    // Counts the layouts made for painting, so what is kept from one (its
    // texts shaped) can tell when it is stale.
    [[nodiscard]] quint64 layoutCount() const { return m_layoutCount; }

    [[nodiscard]] virtual Layout makeLayout(const Model &model, qreal width) const = 0;
    virtual void paint(QPainter &p, const Layout &layout, const PaintContext &context) = 0;

    void paint(QPainter &p, const PaintContext &context) final { paint(p, layout(), context); }
    // A new layout comes with each model and width.
    quint64 paintState() const override
    {
        static_cast<void>(layout());
        return m_layoutCount;
    }

private:
    Model m_model;
    mutable std::optional<Layout> m_layout;
    mutable int m_layoutWidth = -1;
    mutable quint64 m_layoutCount = 0;
    // The height at one other width, for layouts that ask before resizing.
    mutable std::optional<std::pair<int, int>> m_probe;
};

// What a view makes from its layout for painting (its texts shaped and
// placed): made on the first paint of each layout, reused until the next.
template <typename T>
class PerLayout {
public:
    // layoutCount: the view's ModelView::layoutCount() while painting.
    template <typename Make>
    const T &get(quint64 layoutCount, Make &&make)
    {
        if (m_for != layoutCount) {
            m_value = make();
            m_for = layoutCount;
        }
        return m_value;
    }

private:
    T m_value {};
    quint64 m_for = 0;
};

} // namespace zephlow
