// Content laid out like a screen's: a column holding one block, so a change
// of the block's height reaches the panel the way a screen's does.
#pragma once

#include <QVBoxLayout>
#include <QWidget>

namespace zephlow::test {

struct PanelContent {
    QWidget *widget = new QWidget;
    QWidget *block = new QWidget(widget);

    explicit PanelContent(int height)
    {
        auto *layout = new QVBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(block);
        block->setFixedHeight(height);
    }
};

} // namespace zephlow::test
