// What a link says when no browser took its page: the reason in red and the
// address, whole and selectable, to copy into a browser by hand. A screen
// places one where its links' failures read well; it stays hidden until one
// of them fails and hides again when a later one opens.
#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <optional>

class QLabel;
class QTextEdit;

namespace zephlow {

struct OpenFailureStyle {
    int spacing = 4;
    qreal textSize = 11;
    qreal addressSize = 10.5;
};

class OpenFailure : public QWidget {
    Q_OBJECT

public:
    using Style = OpenFailureStyle;

    explicit OpenFailure(QWidget *parent = nullptr);

    // Shows the address of a page no browser took, or the path of a local
    // folder no file manager showed; none hides the report.
    void setFailed(const std::optional<QUrl> &url);
    // Whether a report that appears scrolls the area around it to come
    // whole into view (the default), or leaves the area where the user has it.
    void setComesIntoView(bool comes) { m_comesIntoView = comes; }
    [[nodiscard]] const std::optional<QUrl> &failed() const { return m_failed; }
    [[nodiscard]] QLabel *label() const { return m_label; }
    [[nodiscard]] QTextEdit *address() const { return m_address; }

    // Opens url in the browser. What comes of it shows in the report
    // nearest the link: the one of the closest widget around from that
    // holds one, taken at the click, so a link rebuilt meanwhile still
    // reports. Nothing shows where no widget around from holds one.
    static void open(QWidget *from, const QUrl &url);
    [[nodiscard]] static OpenFailure *nearest(QWidget *from);

private:
    Style m_style;
    std::optional<QUrl> m_failed;
    bool m_comesIntoView = true;
    QLabel *m_label = nullptr;
    QTextEdit *m_address = nullptr;
};

} // namespace zephlow
