#pragma once

#include "engine/EngineView.h"
#include "engine/Url.h"

#include <QString>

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
    const QString &status() const { return m_status; }

    // index < 0: the download's status line (also kept as `status`); a split in use: its
    // row, while it has one; any other index is ignored.
    void showStatus(int index, const QString &text);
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
    // The idle captions, every row "Not Connected..", the download "Completely stopped..".
    void idleLabels();
    // "Completely stopped.." with the idle icon.
    void stopped();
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
    // A split's connection indicator, on its row.
    void indicator(int split, bool connected);

private:
    EngineView &m_view;
    SplitBoard &m_board;
    QString m_status;
    bool m_frame2Visible = false;
};
