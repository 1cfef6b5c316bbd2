/*
 * Turns bar-separated filter texts into Qt's form and asks for files with Qt's standard dialogs.
 */
#include "manager/FileDialogs.h"

#include <QFileDialog>
#include <QStringList>

QString FileDialogs::dialogFilter(const QString &filters)
{
    const QStringList pieces = filters.split(u'|');
    QStringList choices;
    // The pieces go in pairs; a last description without a pattern is dropped, and an empty text
    // gives no choice.
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
        const QString &description = pieces.at(i);
        const QString pattern = pieces.at(i + 1);
        // Qt takes the pattern from the brackets, so they are added where the description lacks
        // them: "Lists|*.txt" becomes "Lists (*.txt)".
        const QString bracketed = u'(' + pattern + u')';
        choices.append(description.contains(bracketed) ? description
                                                       : description + u' ' + bracketed);
    }
    return choices.join(QStringLiteral(";;"));
}

QString StandardFileDialogs::openFile(QWidget *owner, const QString &title, const QString &filters)
{
    return QFileDialog::getOpenFileName(owner, title, QString(), dialogFilter(filters));
}

QString StandardFileDialogs::saveFile(QWidget *owner, const QString &title, const QString &filters,
                                      const QString &suggested)
{
    return QFileDialog::getSaveFileName(owner, title, suggested, dialogFilter(filters));
}
