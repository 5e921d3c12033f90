// The share tab: the MRR card of one month as a preview, the month, design,
// size and name controls, and the exports (copy, save as PNG, video) with
// their status line. The screen follows the store; an export takes the card
// as it is at the click, is drawn and written off the UI thread, and one that
// outlives the tab still puts its image on the clipboard or shows its file.
#pragma once

#include "screens/share/share_tab_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QClipboard;
class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace zephlow {

class OpenFailure;
class PushButton;
class Segmented;
class SharePreview;
class Store;

struct ShareScreenStyle {
    qreal cap = 640;
    int paddingX = 16;
    int paddingTop = 4;
    int paddingBottom = 16;
    int spacing = 12;
    int controlsSpacing = 8;
    int controlsPaddingY = 4;
    int rowMinHeight = 26;
    int hintSpacing = 6;
    int nameWidth = 160;
    int nameHeight = 22;
    int messageSpace = 40;
    int actionsSpacing = 8;
    int buttonsSpacing = 8;
    int statusSpacing = 6;
    qreal bodySize = 12.5;
    qreal captionSize = 11;
};

// What the exports reach outside the panel; tests give their own.
struct ShareExportServices {
    using Video = std::function<QCoro::Task<std::optional<QString>>(ShareDesign, ShareSize, ShareData, QString)>;

    std::function<QClipboard *()> clipboard;
    // The Downloads folder, made when missing; none when it cannot be.
    std::function<std::optional<QString>()> downloads;
    // Shows a written file in the file manager and tells done whether one
    // showed it.
    std::function<void(const QString &path, std::function<void(bool shown)> done)> reveal;
    // Writes the card's video to a path; the error's text when it fails.
    Video video;

    [[nodiscard]] static ShareExportServices standard();
};

class ShareScreen : public QWidget {
    Q_OBJECT

public:
    using Style = ShareScreenStyle;

    explicit ShareScreen(
        Store &store, ShareExportServices services = ShareExportServices::standard(), QWidget *parent = nullptr);

    [[nodiscard]] const ShareTabModel &model() const { return m_model; }
    // The month the tab opened on, or the one picked.
    [[nodiscard]] qint64 month() const { return m_month; }
    // The last export's message; none shows the privacy line.
    [[nodiscard]] const std::optional<QString> &status() const { return m_status; }
    // The status line as shown.
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] bool working() const { return m_working; }
    // Where a saved file's folder shows when no file manager showed it.
    [[nodiscard]] OpenFailure *openFailure() const { return m_openFailure; }
    // Counts the messages the status line was given: a file's folder shows
    // only beside the message of that file.
    [[nodiscard]] quint64 reports() const { return m_reports; }
    // The file name of an export of the card shown, without extension.
    [[nodiscard]] QString fileBase() const;

    // The parts, for tests and the screenshot mode.
    [[nodiscard]] SharePreview *preview() const { return m_preview; }
    [[nodiscard]] Segmented *monthPicker() const { return m_monthPicker; }
    [[nodiscard]] QLabel *monthText() const { return m_monthText; }
    [[nodiscard]] Segmented *designPicker() const { return m_designPicker; }
    [[nodiscard]] Segmented *sizePicker() const { return m_sizePicker; }
    [[nodiscard]] QLabel *sizeHintLabel() const { return m_sizeHint; }
    [[nodiscard]] QLineEdit *nameEdit() const { return m_name; }
    [[nodiscard]] QLabel *messageLabel() const { return m_message; }
    [[nodiscard]] QWidget *actions() const { return m_actions; }
    [[nodiscard]] PushButton *copyButton() const { return m_copy; }
    [[nodiscard]] PushButton *saveButton() const { return m_save; }
    [[nodiscard]] PushButton *videoButton() const { return m_video; }
    [[nodiscard]] QWidget *spinner() const { return m_spinner; }

    // What the controls and buttons do.
    void pickMonth(int index);
    void pickDesign(int index);
    void pickSize(int index);
    void copy();
    void save();
    void saveVideo();

    // Recomputes the model and shows what changed.
    void rebuild();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void apply(const ShareTabModel &previous);
    void rebuildMonthRow();
    // The line's new text; the folder an earlier file was in goes with the
    // line that told of it.
    void setStatus(const QString &text);
    void setWorking(bool working);
    void exported(const QString &action);
    void restoreStatus(const std::optional<QString> &status, const std::optional<QUrl> &folder);

    // A still export's outcome: the finished card's PNG (empty when it could
    // not be made), its TIFF for the clipboard, and a failed write's reason.
    struct Still {
        QByteArray png;
        QByteArray tiff;
        std::optional<QString> error;
    };
    [[nodiscard]] static QCoro::Task<Still> makeStill(
        ShareDesign design, ShareSize size, ShareData data, std::optional<QString> path, bool withTiff);
    // Makes the card shown as a still, written to path when given, then
    // calls done with the screen (null once the tab is gone); nothing
    // follows when no image could be made.
    void startStill(const std::optional<QString> &path, std::function<void(ShareScreen *, Still)> done);

    Store &m_store;
    ShareExportServices m_services;
    Style m_style;
    qint64 m_month = 0;
    ShareTabModel m_model;
    bool m_built = false;
    std::optional<QString> m_status;
    quint64 m_reports = 0;
    bool m_working = false;

    SharePreview *m_preview = nullptr;
    QWidget *m_messageBox = nullptr;
    QLabel *m_message = nullptr;
    QHBoxLayout *m_monthSlot = nullptr;
    Segmented *m_monthPicker = nullptr;
    QLabel *m_monthText = nullptr;
    Segmented *m_designPicker = nullptr;
    Segmented *m_sizePicker = nullptr;
    QLabel *m_sizeHint = nullptr;
    QLineEdit *m_name = nullptr;
    QWidget *m_actions = nullptr;
    PushButton *m_copy = nullptr;
    PushButton *m_save = nullptr;
    PushButton *m_video = nullptr;
    QWidget *m_spinner = nullptr;
    QLabel *m_statusLabel = nullptr;
    OpenFailure *m_openFailure = nullptr;
};

} // namespace zephlow
