/*
 * Keeps the queue in two parallel lists: m_links holds the full offers and m_rows their display
 * texts, and an index means the same link in both. append, takeFirst and removeAt change both
 * before they raise countChanged, so a listener finds them in step. The button and the Delete key
 * both end in removeSelected, which leaves the work to removeAt.
 */
#include "manager/WaitingList.h"

#include "engine/Url.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

WaitingList::WaitingList(QWidget *parent)
    : QWidget(parent), m_rows(new QTreeWidget(this)),
      m_remove(new QPushButton(QStringLiteral("Remo&ve"), this))
{
    m_rows->setRootIsDecorated(false);
    m_rows->setUniformRowHeights(true);
    m_rows->setAllColumnsShowFocus(true);
    m_rows->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_rows->setHeaderLabels({QStringLiteral("Url Address"), QStringLiteral("File name")});
    m_rows->setColumnWidth(0, 320);
    // Key presses go to the tree, which has the focus; the filter lets this widget see them first.
    m_rows->installEventFilter(this);

    m_remove->setEnabled(false);
    m_remove->setToolTip(QStringLiteral("Remove the selected links before they start"));
    connect(m_remove, &QPushButton::clicked, this, &WaitingList::removeSelected);
    connect(m_rows, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_remove->setEnabled(!m_rows->selectedItems().isEmpty()); });

    auto *note = new QLabel(QStringLiteral("Each starts on the next free panel."), this);
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(note, 1);
    bottom->addWidget(m_remove);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_rows, 1);
    layout->addLayout(bottom);
}

QString WaitingList::Caption(int count)
{
    return count == 0 ? QStringLiteral("Waiting List")
                      : QStringLiteral("Waiting List (%1)").arg(count);
}

void WaitingList::append(const LinkOffer &link)
{
    // The row's text is made for display and can't stand in for the link; takeFirst hands out the
    // offer stored here.
    m_links.append(link);
    // What a row shows is the user's to see: the address without a password, no cookies.
    auto *row = new QTreeWidgetItem({LinkOffers::Shown(Url::UrlWithoutPassword(link.url), 2000),
                                     LinkOffers::Shown(link.fileName)});
    m_rows->addTopLevelItem(row);
    Q_EMIT countChanged(count());
}

// The list must not be empty, as QList::takeFirst needs an element: check isEmpty first.
LinkOffer WaitingList::takeFirst()
{
    const LinkOffer first = m_links.takeFirst();
    // takeTopLevelItem hands the item over to the caller, so it has to be deleted here.
    delete m_rows->takeTopLevelItem(0);
    Q_EMIT countChanged(count());
    return first;
}

void WaitingList::removeAt(int row)
{
    if (row < 0 || row >= m_links.size())
        return;
    m_links.removeAt(row);
    delete m_rows->takeTopLevelItem(row);
    Q_EMIT countChanged(count());
}

void WaitingList::removeSelected()
{
    // Row numbers are collected before anything goes, because removeAt deletes the items these
    // pointers refer to. With rows 1 and 3 selected, 3 goes first and 1 stays valid; the other way
    // round, the old row 3 would have become row 2.
    QList<int> selected;
    for (QTreeWidgetItem *item : m_rows->selectedItems())
        selected.append(m_rows->indexOfTopLevelItem(item));
    // From the last, so that the rows still to go keep their numbers.
    std::sort(selected.begin(), selected.end(), std::greater<>());
    for (const int row : selected)
        removeAt(row);
}

bool WaitingList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_rows && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        removeSelected();
        // The key stops here even when no row is selected and nothing was removed.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
