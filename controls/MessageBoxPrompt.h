#pragma once

#include "platform/UserPrompt.h"

class QWidget;

// The program's message boxes: UserPrompt shown with QMessageBox.
class MessageBoxPrompt final : public UserPrompt
{
public:
    explicit MessageBoxPrompt(QWidget *parent = nullptr) : m_parent(parent) {}

    void notify(const QString &text, const QString &title, Icon icon) override;
    bool askYesNo(const QString &text, const QString &title, Icon icon) override;
    std::optional<QString> askText(const QString &prompt, const QString &title,
                                   const QString &defaultText) override;

private:
    QWidget *m_parent;
};
