#pragma once

#include "engine/EngineView.h"
#include "engine/Url.h"

#include <QString>

class EndReasons;
class SplitBoard;
class SplitLinks;

// What the engine tells its panel, each split's texts on the row of its connection: the
// statuses, the information lines, the meter rows with their ranges, the meters and the
// activity icon. It keeps the download's last status text.
class ViewReport final
{
public:
    ViewReport(EngineView &view, SplitBoard &board) : m_view(view), m_board(board) {}

    EngineView &view() const { return m_view; }
    QString status() const { return m_packets < 0 ? m_status : PacketText(m_packets); }

    // index < 0: the download's status line (also kept as `status`); a split in use: its
    // row, while it has one; any other index is ignored.
    void showStatus(int index, const QString &text);
    // A chunk of data came, the count-th of the session: the download's status tells it. The
    // text is made only when somebody reads it.
    void packet(qint64 count)
    {
        m_packets = count;
        m_view.ShowPacketStatus(count);
    }
    static QString PacketText(qint64 count)
    {
        return QStringLiteral("Transfering packet No: ") + QString::number(count) +
               QStringLiteral(" ..");
    }
    // Without the password of the URL's user information: the line is on screen.
    void urlLine(const QString &url)
    {
        m_view.SetUrlLine(QStringLiteral("Url: ") + Url::UrlWithoutPassword(url));
    }
    void localFileLine(const QString &path)
    {
        m_view.SetLocalFileLine(QStringLiteral("Local File: ") + path);
    }
    void fileSizeLine(qint64 total);
    // The idle captions, every row "Not Connected..", the download "Completely stopped.."
    // with the idle icon.
    void idleLabels();
    // An incomplete download as it ended: every row not connected and without a speed (a
    // split whose attempts ran out keeps saying why), the "File Size:" line at what was
    // stored, and "Completely stopped.." with the idle icon, followed by why it ended.
    void stopped(const SplitLinks &links, const EndReasons &ends);
    // "Paused.." with the idle icon, every row not connected and without a speed, and the
    // "File Size:" line at what was stored.
    void paused(const SplitLinks &links);
    // A complete download as it ended: its lines, the whole file done, row 0's bar full, and
    // "Download Complete." on that row and as the download's status, with the idle icon. The
    // board has been reset to its one idle split.
    void finished(const QString &url, const QString &localFile, qint64 total,
                  const SplitLinks &links);
    // Bytes came: the two activity frames swap.
    void activity();
    // The row shows the size of the range its split has now.
    void rowRange(int row);
    // Rows 1.. were added: the panel makes and lays them out.
    void rowsAdded();
    // Rows 1.. go (the panel hears of them in their own order, 1 first); row 0 shows no range.
    void rowsRemoved();
    // Every row's meter is redrawn (full after a resume); the panel's Percent and Rate go
    // back into the board.
    void meters(bool full, const SplitLinks &links);
    // The meter of one split, on its row (when it has one).
    void meter(int split, const SplitLinks &links);
    // A split's connection indicator, on its row.
    void indicator(int split, bool connected);

private:
    void idleIcon();
    // ends: the rows of splits whose attempts ran out keep their text; null: none does.
    void haltedRows(const SplitLinks &links, const EndReasons *ends);
    void meterOnRow(int row, bool full, const SplitLinks &links);

    EngineView &m_view;
    SplitBoard &m_board;
    QString m_status;
    qint64 m_packets = -1; // the status is that of this packet; -1: m_status
    bool m_frame2Visible = false;
};
