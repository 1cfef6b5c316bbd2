/*
 * Shows the sessions named in a list file as rows, and lets the user pick one to resume, take it
 * off the list or give it another address. The files are the source of truth: RefreshResumeList
 * rebuilds all rows from them, and removals and proven address changes end in such a rebuild. Each
 * row carries its session file's path, which the actions use to find the session again. m_filling
 * keeps selection changes made by the code from counting as the user's. An address change is
 * asynchronous: changeAddress starts the probe and addressProbed handles its outcome.
 */
#include "manager/ResumeList.h"

#include "engine/Clock.h"
#include "engine/FileList.h"
#include "engine/SessionFile.h"
#include "engine/SessionStore.h"
#include "manager/Placement.h"
#include "manager/ResumeRows.h"
#include "manager/WindowIcons.h"
#include "platform/TextNumber.h"
#include "platform/UserPrompt.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <limits>

namespace {

// Stored in column 0 of each row, out of the user's sight.
constexpr int SessionRole = Qt::UserRole;
constexpr int KeyRole = Qt::UserRole + 1;
constexpr int StatusRole = Qt::UserRole + 2; // the status the session file gives

// A progress bar over a byte count of any size: the range is scaled down to what the bar
// holds. A maximum of 0 or less shows an empty bar.
void setBytesProgress(QProgressBar *bar, qint64 maximum, qint64 value)
{
    bar->setValue(0);
    if (maximum <= 0) {
        bar->setRange(0, 1);
        return;
    }
    int shift = 0;
    // A maximum of 5,000,000,000 does not fit an int; shifted by one it is 2,500,000,000, still
    // too large, and by two 1,250,000,000, which fits. A value of 2,500,000,000 shifted equally
    // becomes 625,000,000, still half.
    while ((maximum >> shift) > std::numeric_limits<int>::max())
        ++shift;
    bar->setRange(0, int(maximum >> shift));
    bar->setValue(int(qBound<qint64>(0, value, maximum) >> shift));
}

} // namespace

ResumeList::ResumeList(UserPrompt *prompt, LogLine log, QWidget *parent)
    : QWidget(parent), m_prompt(prompt), m_log(std::move(log)), m_probe(Clock::system())
{
    connect(&m_probe, &AddressProbe::finished, this, &ResumeList::addressProbed);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHeaderLabels(ResumeRows::Columns());
    m_list->setIconSize(QSize(16, 16));
    const int widths[] = {220, 72, 90, 90, 56, 52, 220};
    for (int i = 0; i < int(std::size(widths)); ++i)
        m_list->setColumnWidth(i, widths[i]);
    connect(m_list, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *row) { rowClicked(row); });
    // Covers moves with the keyboard, which cause no click; itemClicked in turn covers a click on
    // the row that is already current. The row is null when the list loses its current item.
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *row) {
        if (!m_filling && row)
            rowClicked(row);
    });

    m_cmdSlot = new QPushButton(this);
    m_cmdSlot->hide();
    m_cmdResume = new QPushButton(QStringLiteral("&Resume .."), this);
    m_cmdResume->setEnabled(false);
    connect(m_cmdResume, &QPushButton::clicked, this, &ResumeList::resumeClicked);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 1);
    m_progress->setValue(0);

    m_remove = new QAction(QStringLiteral("&Remove from list"), m_list);
    m_remove->setShortcut(QKeySequence::Delete);
    // The Delete key acts only while the list itself has the focus, so it keeps its usual meaning
    // in text boxes.
    m_remove->setShortcutContext(Qt::WidgetShortcut);
    // Being in the menu is not enough for the shortcut; the list must own the action for the key
    // to work while the menu is closed.
    m_list->addAction(m_remove);
    connect(m_remove, &QAction::triggered, this, &ResumeList::removeSelected);
    m_changeAddress = new QAction(QStringLiteral("Change &address..."), m_list);
    connect(m_changeAddress, &QAction::triggered, this, &ResumeList::changeAddress);
    m_rowMenu = new QMenu(m_list);
    m_rowMenu->addAction(m_changeAddress);
    m_rowMenu->addAction(m_remove);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QTreeWidgetItem *row = m_list->itemAt(at);
        if (!row)
            return;
        // Both menu actions work on the selected row, so the row under the pointer has to become
        // that one first.
        m_list->setCurrentItem(row);
        m_rowMenu->popup(m_list->viewport()->mapToGlobal(at));
    });
}

UserPrompt *ResumeList::listPrompt() const
{
    // Without a list file there is no prompt to pass, so reading or changing the list has nobody
    // to ask about it.
    return QFileInfo::exists(m_globalListPath) ? m_prompt : nullptr;
}

void ResumeList::setResumable(bool enabled)
{
    m_cmdResume->setEnabled(enabled);
    Q_EMIT resumableChanged(enabled);
}

void ResumeList::RefreshResumeList()
{
    // clear() and the new rows change the current item; the flag keeps this from reaching
    // rowClicked.
    m_filling = true;
    m_list->clear();
    // An emptied list shows no progress of a row that is gone.
    setBytesProgress(m_progress, 0, 0);
    // The paths start with one empty entry, which the loop below skips.
    m_confPaths = QStringList{QString()};
    setResumable(false);
    FileList::ReadFileList(m_globalListPath, m_confPaths, listPrompt());
    for (const QString &path : std::as_const(m_confPaths)) {
        if (path.isEmpty())
            continue;
        // Read as a resume reads it: a record that cannot be continued is not offered.
        const SessionStore::Loaded session = SessionStore::load(path, m_prompt, m_log);
        // A session that cannot be loaded gets a log line but no row. Its path is not taken out of
        // the list file here.
        if (session.Error == SessionFile::SessionFileNotFound) {
            m_log(QStringLiteral("Conf File: ") + path + QStringLiteral(" could not be found.."), 3,
                  1);
            continue;
        }
        if (session.Error != 0) {
            m_log(QStringLiteral("Error loading conf file: ") + path, 3, 1);
            continue;
        }
        AddResumeItem(session.Info, path);
    }
    // Rows are filled with the status from their files; those whose session a panel is running are
    // relabelled once all exist.
    showRunning();
    m_filling = false;
}

void ResumeList::AddResumeItem(const SessionInfo &info, const QString &sessionFile)
{
    // Restores the earlier value instead of false, because RefreshResumeList calls this with the
    // flag set and still needs it for the rows to come.
    const bool filling = m_filling;
    m_filling = true;
    const int n = m_list->topLevelItemCount() + 1;
    auto *row = new QTreeWidgetItem(ResumeRows::Texts(info));
    row->setIcon(0, WindowIcons::Icon(ResumeRows::IconKey(info.Url)));
    row->setData(0, KeyRole, ResumeRows::Key(n));
    row->setData(0, SessionRole, sessionFile);
    // showRunning overwrites the text of column 1, so the file's own status is kept here for when
    // the download no longer runs.
    row->setData(0, StatusRole, row->text(1));
    for (const int column : {2, 3, 4})
        row->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    m_list->addTopLevelItem(row);
    // The first row becomes current below, but the flag holds rowClicked back, so its progress is
    // shown directly. The resume button is left as it is.
    if (n == 1)
        setBytesProgress(m_progress, info.TotalSize, info.DoneSize);
    m_list->setCurrentItem(m_list->topLevelItem(0));
    m_filling = filling;
}

QString ResumeList::selectedSession() const
{
    const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->data(0, SessionRole).toString();
}

QString ResumeList::selectedRunningIn() const
{
    const QString session = selectedSession();
    // Empty stands for three cases alike: nothing selected, no m_runningIn set, or a session that
    // no panel runs.
    return session.isEmpty() || !m_runningIn ? QString() : m_runningIn(session);
}

void ResumeList::showRunning()
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_list->topLevelItem(i);
        const QString panel =
            m_runningIn ? m_runningIn(row->data(0, SessionRole).toString()) : QString();
        row->setText(1, panel.isEmpty() ? row->data(0, StatusRole).toString()
                                        : ResumeRows::RunningStatus(panel));
    }
}

void ResumeList::removeSelected()
{
    const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    // Checked before the question, so a session in use by a panel is neither asked about nor
    // unlisted.
    if (const QString panel = selectedRunningIn(); !panel.isEmpty()) {
        m_prompt->notify(ResumeRows::RunningNotice(panel), QStringLiteral("Remove.."),
                         UserPrompt::Icon::Information);
        return;
    }
    if (!m_prompt->askYesNo(ResumeRows::RemovalQuestion(selected.first()->text(0)),
                            QStringLiteral("Remove.."), UserPrompt::Icon::Question))
        return;
    SessionStore::Unlist(m_globalListPath, selectedSession(), listPrompt());
    RefreshResumeList();
}

void ResumeList::changeAddress()
{
    const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    const QString title = QStringLiteral("Change address..");
    if (const QString panel = selectedRunningIn(); !panel.isEmpty()) {
        m_prompt->notify(ResumeRows::RunningNotice(panel), title, UserPrompt::Icon::Information);
        return;
    }
    // There is one probe, and it holds one session file, so a second check has to wait for the
    // first to finish.
    if (m_probe.running()) {
        m_prompt->notify(QStringLiteral("Another address is being checked.. Try again when it is "
                                        "done.."),
                         title, UserPrompt::Icon::Information);
        return;
    }
    QTreeWidgetItem *row = selected.first();
    const std::optional<QString> url =
        m_prompt->askText(ResumeRows::AddressPrompt(), title, row->text(0));
    // No answer, a blank one and the unchanged address all leave the session as it is and start no
    // probe.
    if (!url || url->trimmed().isEmpty() || url->trimmed() == row->text(0))
        return;
    // A passing label: addressProbed replaces it through showRunning when the address is refused,
    // or by rebuilding the list when it is proven.
    row->setText(1, ResumeRows::CheckingStatus());
    m_probe.start(row->data(0, SessionRole).toString(), *url,
                  m_probeSettings ? m_probeSettings() : DownloadSettings());
}

void ResumeList::addressProbed(AddressProbe::Outcome outcome, const QString &text)
{
    const QString session = m_probe.sessionFile();
    if (outcome != AddressProbe::Outcome::Proven) {
        showRunning(); // the row's status as its session file gives it again
        m_log(text, 1, 1);
        m_prompt->notify(ResumeRows::AddressRefused(text), QStringLiteral("Change address.."),
                         UserPrompt::Icon::Warning);
        return;
    }
    m_log(text, 4, 0);
    RefreshResumeList();
    // Emitted last, so that a receiver finds the rows already rebuilt with the new address.
    Q_EMIT addressChanged(session);
}

void ResumeList::rowClicked(QTreeWidgetItem *row)
{
    // The byte counts are read back from the row's own text: column 2 holds the total size and
    // column 3 the part already done.
    setBytesProgress(m_progress, TextNumber::leadingInteger(row->text(2)),
                     TextNumber::leadingInteger(row->text(3)));
    // A selected row alone does not enable the button; m_panelChosen has to be true as well.
    setResumable(m_panelChosen);
}

void ResumeList::place(const WindowLayout::ControlArea &area)
{
    Placement::place(m_list, area.resumeList);
    Placement::place(m_cmdSlot, area.hiddenSlot);
    Placement::place(m_cmdResume, area.resumeButton);
    Placement::place(m_progress, area.progressBar);
}
