#pragma once

#include "handover/LinkOffer.h"

#include <QList>
#include <QWidget>

class QPushButton;
class QTreeWidget;

// The links handed over while every panel was busy, in the order they came. The first one
// starts on the next panel that frees up; the user can remove any of them before that.
class WaitingList final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WaitingList)

public:
    explicit WaitingList(QWidget *parent = nullptr);

    int count() const { return int(m_links.size()); }
    bool isEmpty() const { return m_links.isEmpty(); }
    const QList<LinkOffer> &links() const { return m_links; }
    void append(const LinkOffer &link);
    LinkOffer takeFirst();
    void removeAt(int row);

    // The rows as the user sees them, and the button that removes the selected ones.
    QTreeWidget *rows() const { return m_rows; }
    QPushButton *removeButton() const { return m_remove; }

    // The tab's caption for a count of waiting links.
    static QString Caption(int count);

Q_SIGNALS:
    void countChanged(int count);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void removeSelected();

    QList<LinkOffer> m_links;
    QTreeWidget *m_rows;
    QPushButton *m_remove;
};
