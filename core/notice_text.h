// The title or body of a system notification. A notification server lays a
// text out by its first strong letter, looking past isolates, and would turn
// an English sentence that begins with a Hebrew name or month right to left.
// Every text is made here: it opens with a left-to-right mark, and every
// part put into its words is isolated, so that no caller can forget either.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace zephlow {

class NoticeText {
public:
    // A part put into the words.
    class Part {
    public:
        // A name, a month or a count: as BidiText::isolated gives it.
        [[nodiscard]] static Part text(const QString &text);
        // An amount: as BidiText::amount gives it.
        [[nodiscard]] static Part amount(const QString &amount);
        // A phrase of the program's own English whose names and amounts are
        // isolated already (a story's summary): between LRI and PDI unless
        // it reads left to right throughout.
        [[nodiscard]] static Part phrase(const QString &phrase);

    private:
        explicit Part(QString text)
            : m_text(std::move(text))
        {
        }
        QString m_text;
        friend class NoticeText;
    };

    // No text at all.
    NoticeText() = default;

    // The program's own words (English, never from outside) with %1 … %9
    // standing for parts, in order; a "%" followed by anything else stays.
    [[nodiscard]] static NoticeText of(QStringView words, const QList<Part> &parts = {});

    // Opens with U+200E unless empty.
    [[nodiscard]] const QString &text() const { return m_text; }

    bool operator==(const NoticeText &) const = default;

private:
    QString m_text;
};

} // namespace zephlow
