// A small checkbox with its label, painted in the scheme of its window so
// it reads in both schemes (the desktop style draws only the light one).
#pragma once

#include "ui/buttons.h"

namespace zephlow {

struct CheckBoxStyle {
    qreal box = 13;
    qreal radius = 3.5;
    qreal spacing = 5;
    qreal fontSize = 11;
    qreal borderOpacity = 0.3;
    qreal border = 1;
    qreal markSize = 10;
};

class CheckBox : public KitButton
{
    Q_OBJECT

public:
    using Style = CheckBoxStyle;

    explicit CheckBox(const QString &label, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style m_style;
};

} // namespace zephlow
