/*
 * Shows the program's notices and questions as Qt dialogs on top of one optional parent widget.
 * Notices and questions run modally and return once answered, while announcements are left open on
 * the heap and delete themselves when closed. The list of open announcements is used only to place
 * the next one.
 */
#include "controls/MessageBoxPrompt.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace {

QMessageBox::Icon boxIcon(UserPrompt::Icon icon)
{
    switch (icon) {
    case UserPrompt::Icon::Information:
        return QMessageBox::Information;
    case UserPrompt::Icon::Warning:
        return QMessageBox::Warning;
    case UserPrompt::Icon::Error:
        return QMessageBox::Critical;
    case UserPrompt::Icon::Question:
        return QMessageBox::Question;
    case UserPrompt::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QString boxTitle(const QString &title)
{
    // An untitled box carries the application's name.
    return title.isEmpty() ? QApplication::applicationName() : title;
}

} // namespace

void MessageBoxPrompt::notify(const QString &text, const QString &title, Icon icon)
{
    QMessageBox box(boxIcon(icon), boxTitle(title), text, QMessageBox::Ok, m_parent);
    box.exec();
}

void MessageBoxPrompt::announce(const QString &text, const QString &title, Icon icon)
{
    auto *box = new QMessageBox(boxIcon(icon), boxTitle(title), text, QMessageBox::Ok, m_parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // Closed boxes have deleted themselves, which turned their entries null. Dropping those first
    // makes last() the newest box still open.
    m_announced.removeAll(nullptr);
    const QPointer<QWidget> previous = m_announced.isEmpty() ? nullptr : m_announced.last();
    m_announced.append(box);
    box->show();
    if (previous) {
        // A title bar's height further down: the one below still shows its first line.
        const int step = box->fontMetrics().height() * 2;
        // With a font height of 16 the step is 32, so the new box lands 32 pixels right of and
        // below the previous one.
        box->move(previous->pos() + QPoint(step, step));
    }
}

bool MessageBoxPrompt::askYesNo(const QString &text, const QString &title, Icon icon)
{
    QMessageBox box(boxIcon(icon), boxTitle(title), text, QMessageBox::Yes | QMessageBox::No,
                    m_parent);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> MessageBoxPrompt::askText(const QString &prompt, const QString &title,
                                                 const QString &defaultText)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(m_parent, boxTitle(title), prompt,
                                                 QLineEdit::Normal, defaultText, &ok);
    // The flag tells a cancelled dialog from an accepted empty answer, which is returned as an
    // empty text.
    if (!ok)
        return std::nullopt;
    return answer;
}
