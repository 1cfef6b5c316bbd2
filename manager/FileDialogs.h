#pragma once

#include <QString>

class QWidget;

// The main window's two file dialogs, behind a seam so that tests answer them without a
// modal dialog. Filters are given as "description|pattern|description|pattern...".
class FileDialogs
{
public:
    virtual ~FileDialogs() = default;

    // The chosen file, or an empty text when the user cancelled.
    virtual QString openFile(QWidget *owner, const QString &title, const QString &filters) = 0;
    // Asks before an existing file is chosen; the chosen file, or an empty text.
    virtual QString saveFile(QWidget *owner, const QString &title, const QString &filters,
                             const QString &suggested) = 0;

    // "Text files (*.txt)|*.txt|All Files (*.*)|*.*" as the platform's dialogs take it:
    // "Text files (*.txt);;All Files (*.*)".
    static QString dialogFilter(const QString &filters);
};

// The platform's standard dialogs.
class StandardFileDialogs final : public FileDialogs
{
public:
    QString openFile(QWidget *owner, const QString &title, const QString &filters) override;
    QString saveFile(QWidget *owner, const QString &title, const QString &filters,
                     const QString &suggested) override;
};
