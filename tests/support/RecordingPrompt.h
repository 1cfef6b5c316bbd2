#pragma once

#include "platform/UserPrompt.h"

#include <QList>
#include <QString>

// Records every notice and question instead of showing it, and answers questions from a
// script (then from a fallback), so no test ever waits on a modal box.
class RecordingPrompt final : public UserPrompt
{
public:
    struct Asked
    {
        QString text;
        QString title;
        Icon icon;
        bool question;
    };

    void notify(const QString &text, const QString &title, Icon icon) override
    {
        asked.append({text, title, icon, false});
    }

    bool askYesNo(const QString &text, const QString &title, Icon icon) override
    {
        asked.append({text, title, icon, true});
        return answers.isEmpty() ? fallbackAnswer : answers.takeFirst();
    }

    // Input boxes are recorded as questions; the next scripted text answers (a null QString
    // cancels), then the box is cancelled.
    std::optional<QString> askText(const QString &prompt, const QString &title,
                                   const QString &defaultText) override
    {
        asked.append({prompt, title, Icon::None, true});
        defaultTexts.append(defaultText);
        if (textAnswers.isEmpty() || textAnswers.first().isNull()) {
            if (!textAnswers.isEmpty())
                textAnswers.removeFirst();
            return std::nullopt;
        }
        return textAnswers.takeFirst();
    }

    QStringList texts() const
    {
        QStringList out;
        for (const Asked &a : asked)
            out.append(a.text);
        return out;
    }

    QList<Asked> asked;
    QList<bool> answers;
    QStringList textAnswers;
    QStringList defaultTexts; // what each input box offered
    bool fallbackAnswer = false;
};
