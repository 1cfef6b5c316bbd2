#include "manager/FrmDir.h"

#include "manager/DialogLayout.h"
#include "manager/MountPoints.h"
#include "platform/FileHelpers.h"
#include "platform/Twips.h"
#include "platform/UserPrompt.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace {

// Client area and controls, in twips.
constexpr int WidthTwips = 4215;
constexpr int HeightTwips = 4140;
constexpr int Margin = 120;
constexpr int InnerWidth = WidthTwips - 2 * Margin;
constexpr int ButtonWidth = 1125;
constexpr int ButtonHeight = 360;
constexpr int ButtonGap = 90;

const QString NewDirectoryTitle = QStringLiteral("New Directory");
constexpr int PathRole = Qt::UserRole;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// 0 when the folder can be listed, else the system's error number: a folder the list cannot
// open is one the user cannot browse.
int listError(const QString &folder)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return errno;
    ::closedir(dir);
    return 0;
}

// The subfolders of folder by name, the hidden ones (".name") after the others: they are
// needed (the data folder lives in one by default) but should not crowd the list.
QStringList subfolders(const QString &folder)
{
    const QStringList names = QDir(folder).entryList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    QStringList shown;
    QStringList hidden;
    for (const QString &name : names)
        (name.startsWith(u'.') ? hidden : shown).append(name);
    return shown + hidden;
}

QString childPath(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// The directory list: the levels are shown by their indentation alone, every one open, so
// there are no branch marks to draw.
class DirectoryTree final : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

protected:
    void drawBranches(QPainter *, const QRect &, const QModelIndex &) const override {}
};

} // namespace

FrmDir::FrmDir(UserPrompt &prompt, QWidget *owner, const QStringList &drives)
    : QDialog(owner, FixedDialogFlags), m_prompt(prompt),
      m_drives(drives.isEmpty() ? MountPoints::current() : drives)
{
    setWindowTitle(QStringLiteral("Directory Selector"));
    setFont(dialogFont(true));
    setFixedSize(Twips::toPixels(WidthTwips), Twips::toPixels(HeightTwips));
    setSizeGripEnabled(false);

    auto *caption = new QLabel(QStringLiteral("Selected Directory:"), this);
    caption->setGeometry(twipRect(Margin, 90, InnerWidth, 225));

    // Read-only, so the path can be selected and copied; it scrolls to show its end.
    m_field = new QLineEdit(this);
    m_field->setReadOnly(true);
    m_field->setFocusPolicy(Qt::ClickFocus);
    m_field->setGeometry(twipRect(Margin, 330, InnerWidth, 315));

    m_driveList = new QComboBox(this);
    m_driveList->setGeometry(twipRect(Margin, 735, InnerWidth, 330));
    const QIcon driveIcon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (const QString &d : std::as_const(m_drives))
        m_driveList->addItem(driveIcon, d);
    // Only a choice of the user counts; setting the index from code changes no folder.
    connect(m_driveList, &QComboBox::activated, this, &FrmDir::chooseDrive);

    m_dirList = new DirectoryTree(this);
    m_dirList->setGeometry(twipRect(Margin, 1155, InnerWidth, 2370));
    m_dirList->setHeaderHidden(true);
    m_dirList->setRootIsDecorated(false);
    m_dirList->setItemsExpandable(false);
    m_dirList->setIndentation(Twips::toPixels(180));
    m_dirList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_dirList, &QTreeWidget::itemClicked, this, &FrmDir::entryClicked);

    m_menu = new QMenu(this);
    QAction *newDirectory = m_menu->addAction(QStringLiteral("&New Directory"));
    m_menu->setDefaultAction(newDirectory);
    connect(newDirectory, &QAction::triggered, this, &FrmDir::NewDirectory);
    connect(m_dirList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_menu->popup(m_dirList->viewport()->mapToGlobal(at)); });

    const int buttonTop = 3630;
    const int cancelLeft = WidthTwips - Margin - ButtonWidth;
    m_ok = new QPushButton(QStringLiteral("&Ok"), this);
    m_ok->setGeometry(
        twipRect(cancelLeft - ButtonGap - ButtonWidth, buttonTop, ButtonWidth, ButtonHeight));
    m_ok->setDefault(true);
    m_ok->setAutoDefault(true);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        m_selFlag = true;
        accept();
    });
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setGeometry(twipRect(cancelLeft, buttonTop, ButtonWidth, ButtonHeight));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Escape, the close box and "&Cancel" all end here.
    connect(this, &QDialog::rejected, this, [this] { m_selFlag = false; });

    m_dirList->setFocus();

    // Until the caller says otherwise, the user's home folder.
    if (!setPath(QDir::homePath()))
        setPath(QDir::rootPath());
}

FrmDir::~FrmDir() = default;

void FrmDir::showEvent(QShowEvent *event)
{
    m_selFlag = false;
    QDialog::showEvent(event);
}

bool FrmDir::setPath(const QString &path, QString *errorText)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (const int error = listError(clean); error != 0) {
        if (errorText)
            *errorText = systemError(error);
        return false;
    }
    m_path = clean;
    fillList();
    m_field->setText(m_path);
    showDriveOfPath();
    return true;
}

QString FrmDir::getDirectory() const
{
    return m_field->text();
}

QString FrmDir::drive() const
{
    return m_driveList->currentIndex() >= 0 ? m_drives.value(m_driveList->currentIndex())
                                            : QString();
}

bool FrmDir::setDrive(const QString &drive)
{
    qsizetype index = m_drives.indexOf(drive);
    if (index < 0 && drive.size() > 1 && drive.endsWith(u'/'))
        index = m_drives.indexOf(drive.chopped(1));
    if (index < 0)
        return false;
    if (index == m_driveList->currentIndex())
        return true;
    m_driveList->setCurrentIndex(int(index));
    chooseDrive(int(index));
    return m_driveList->currentIndex() == index;
}

void FrmDir::chooseDrive(int index)
{
    const QString drive = m_drives.value(index);
    if (drive.isEmpty() || drive == MountPoints::driveOf(m_path, m_drives)) {
        showDriveOfPath();
        return;
    }
    const QString root = MountPoints::rootOf(drive);
    QString why;
    if (!setPath(root, &why)) {
        m_prompt.notify(why, root + QStringLiteral(" Not Available.."),
                        UserPrompt::Icon::Information);
        showDriveOfPath();
    }
}

void FrmDir::showDriveOfPath()
{
    const qsizetype index = m_drives.indexOf(MountPoints::driveOf(m_path, m_drives));
    if (index >= 0)
        m_driveList->setCurrentIndex(int(index));
}

void FrmDir::fillList()
{
    m_dirList->clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);

    // The path from the root down, each level opened inside the one above, then the shown
    // folder's subfolders.
    auto *item = new QTreeWidgetItem(m_dirList, {QStringLiteral("/")});
    item->setIcon(0, open);
    item->setData(0, PathRole, QStringLiteral("/"));
    QString folder = QStringLiteral("/");
    const QStringList levels = m_path.split(u'/', Qt::SkipEmptyParts);
    for (const QString &level : levels) {
        folder = childPath(folder, level);
        item = new QTreeWidgetItem(item, {level});
        item->setIcon(0, open);
        item->setData(0, PathRole, folder);
    }
    QTreeWidgetItem *current = item;
    for (const QString &name : subfolders(m_path)) {
        auto *child = new QTreeWidgetItem(current, {name});
        child->setIcon(0, closed);
        child->setData(0, PathRole, childPath(m_path, name));
    }
    m_dirList->expandAll();
    m_dirList->setCurrentItem(current);
    // From the root down as far as the list shows, the shown folder always in view.
    m_dirList->scrollToTop();
    m_dirList->scrollToItem(current, QAbstractItemView::EnsureVisible);
}

void FrmDir::entryClicked(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QString target = item->data(0, PathRole).toString();
    // A folder that cannot be opened is passed over; the list stays where it was.
    if (target != m_path && !setPath(target))
        fillList();
}

void FrmDir::NewDirectory()
{
    QString folder = m_path;
    if (folder.endsWith(u'/'))
        folder.chop(1);
    const std::optional<QString> answer = m_prompt.askText(
        QStringLiteral("Enter the Directory Name"), NewDirectoryTitle, NewDirectoryTitle);
    if (!answer || answer->isEmpty())
        return;
    const QString target = folder + u'/' + *answer;
    QString why;
    // A name holds no separator: "a/b" would make a folder somewhere else than asked.
    bool made = false;
    if (answer->contains(u'/'))
        why = systemError(EINVAL);
    else
        made = FileHelpers::MakeDir(target, &why);
    if (!made) {
        // The path in the text, where it has room; a title would cut it short.
        m_prompt.notify(target + u'\n' + why, NewDirectoryTitle, UserPrompt::Icon::Warning);
        return;
    }
    fillList();
}
