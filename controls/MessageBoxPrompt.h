#pragma once

#include "platform/UserPrompt.h"

#include <QList>
#include <QPointer>

class QWidget;

// The program's message boxes: UserPrompt shown with QMessageBox.
class MessageBoxPrompt final : public UserPrompt
{
public:
    explicit MessageBoxPrompt(QWidget *parent = nullptr) : m_parent(parent) {}

    void notify(const QString &text, const QString &title, Icon icon) override;
    // A box of its own, not modal, each one a step below and right of the one before while
    // that is open, so that none hides another.
    void announce(const QString &text, const QString &title, Icon icon) override;
    bool askYesNo(const QString &text, const QString &title, Icon icon) override;
    std::optional<QString> askText(const QString &prompt, const QString &title,
                                   const QString &defaultText) override;

private:
    QWidget *m_parent;
    QList<QPointer<QWidget>> m_announced; // the announcements still open
};
