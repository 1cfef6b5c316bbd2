#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class UserPrompt;

// "Directory Selector": a modal dialog that lets the user pick a folder from a drive list (on
// this platform the mounted file systems, the root first) and a directory list in which one
// click opens a folder, and create a new folder from the list's pop-up menu. The caller reads
// SelFlag and getDirectory after the dialog returns, then closes it.
class FrmDir final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrmDir)

public:
    // prompt: where message and input boxes go (not owned). drives: the drive list, the root
    // first; by default the mounted file systems of this machine.
    explicit FrmDir(UserPrompt &prompt, QWidget *owner = nullptr,
                    const QStringList &drives = QStringList());
    ~FrmDir() override;

    // The directory list's path: shows that folder and makes it the selected directory.
    // False, with nothing changed, when the folder cannot be opened; errorText (when given)
    // then gets the system's description.
    bool setPath(const QString &path, QString *errorText = nullptr);
    QString path() const { return m_path; }

    // The drive list's drive: choosing another drive shows its root; the drive already shown
    // changes nothing. A root that cannot be read is reported in a message box and the list
    // stays where it was. False for such a root and for a drive that is not in the list.
    bool setDrive(const QString &drive);
    QString drive() const;
    QStringList drives() const { return m_drives; }

    // True when the dialog was closed with "&Ok"; false when it was opened or cancelled.
    bool SelFlag() const { return m_selFlag; }
    // The selected directory: the text of the field.
    QString getDirectory() const;

    // "&New Directory" of the pop-up menu: asks for a name and creates that folder in the
    // shown one.
    void NewDirectory();

    QLineEdit *selectedField() const { return m_field; }
    QComboBox *driveList() const { return m_driveList; }
    QTreeWidget *directoryList() const { return m_dirList; }
    QMenu *popupMenu() const { return m_menu; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void chooseDrive(int index);
    void showDriveOfPath();
    void fillList();
    void entryClicked(QTreeWidgetItem *item);

    UserPrompt &m_prompt;
    QStringList m_drives;
    QString m_path;
    bool m_selFlag = false;
    QLineEdit *m_field = nullptr;
    QComboBox *m_driveList = nullptr;
    QTreeWidget *m_dirList = nullptr;
    QMenu *m_menu = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};
