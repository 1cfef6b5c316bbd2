/*
 * Turns the state of a running, paused, stopped or finished download into calls on m_view. Splits
 * are numbered apart from the rows that show them, so m_board translates in both directions, and a
 * split without a row is skipped. Meter updates run both ways: the view gives back percent and
 * rate for the split's record, and these are stored on the board. stopped and paused share
 * haltedRows for the rows, then set the download's own status line and the idle icon.
 */
#include "engine/ViewReport.h"

#include "engine/EndReasons.h"
#include "engine/SplitBoard.h"
#include "engine/SplitLinks.h"
#include "engine/SplitPlan.h"

void ViewReport::showStatus(int index, const QString &text)
{
    // A negative index means the download's own line, whose text is also kept in m_status; any
    // other index is a split and is dropped when it has no row or lies past the board's count.
    if (index < 0) {
        m_status = text;
        m_packets = -1;
        m_view.ShowStatus(-1, text);
    } else if (const int row = m_board.rowOf(index); row >= 0 && index < m_board.count()) {
        m_view.ShowStatus(row, text);
    }
}

void ViewReport::fileSizeLine(qint64 total)
{
    m_view.SetFileSizeLine(QStringLiteral("File Size: ") + QString::number(total) +
                           QStringLiteral(" Bytes"));
}

void ViewReport::idleLabels()
{
    m_view.SetUrlLine(QStringLiteral("URL: ??"));
    m_view.SetFileSizeLine(QStringLiteral("File Size: ??"));
    m_view.SetLocalFileLine(QStringLiteral("Local File: ??"));
    for (int row = 0; row < m_board.rows(); ++row)
        m_view.ShowStatus(row, QStringLiteral("Not Connected.."));
    showStatus(-1, QStringLiteral("Completely stopped.."));
    idleIcon();
}

void ViewReport::haltedRows(const SplitLinks &links, const EndReasons *ends)
{
    // The rows and the "File Size:" line were drawn at a tick, while the connections ran: they
    // show now what was stored, each row not connected and without a speed. A split whose
    // attempts ran out keeps saying why ("Timeout occured.... (Connection refused)").
    m_board.forgetSecond();
    // With a null ends, as paused passes it, each row goes through meterOnRow.
    for (int row = 0; row < m_board.rows(); ++row) {
        if (!ends || !ends->usedUp(m_board.splitOn(row)))
            meterOnRow(row, false, links);
    }
    for (int row = 0; row < m_board.rows(); ++row)
        m_view.DrawSplitIndicator(row, links.isConnected(m_board.splitOn(row)));
    if (m_board.total() > 0)
        m_view.ShowDoneText(m_board.doneSize(), m_board.total());
}

void ViewReport::stopped(const SplitLinks &links, const EndReasons &ends)
{
    haltedRows(links, &ends);
    const QString stopped = QStringLiteral("Completely stopped..");
    const QString &why = ends.reason();
    showStatus(-1, why.isEmpty() ? stopped : stopped + u' ' + why);
    idleIcon();
}

void ViewReport::paused(const SplitLinks &links)
{
    haltedRows(links, nullptr);
    showStatus(-1, QStringLiteral("Paused.."));
    idleIcon();
}

void ViewReport::finished(const QString &url, const QString &localFile, qint64 total,
                          const SplitLinks &links)
{
    urlLine(url);
    localFileLine(localFile);
    m_view.ShowDoneText(total, total);
    m_board.setMeter(0, 100.0f, 0.0f);
    meterOnRow(0, true, links);
    const QString complete = QStringLiteral("Download Complete.");
    m_view.ShowStatus(0, complete);
    // The download's own line says how it ended: "Completely stopped.." beside a whole file
    // read as if it had been cut short.
    showStatus(-1, complete);
    idleIcon();
}

void ViewReport::idleIcon()
{
    // m_frame2Visible stays as it was, so the next activity() goes on with the other frame.
    m_view.ShowActivityFrames(false, false);
    m_view.ShowIdleIcon(true);
}

void ViewReport::activity()
{
    m_frame2Visible = !m_frame2Visible;
    m_view.ShowActivityFrames(!m_frame2Visible, m_frame2Visible);
}

void ViewReport::rowRange(int row)
{
    const SplitRecord &split = m_board.at(m_board.splitOn(row));
    m_view.SetPlannedSize(row, SplitPlan::PlannedSizeText(split.EndMarker - split.Offset));
}

void ViewReport::rowsAdded()
{
    // Row 0 is neither added here nor removed in rowsRemoved. The board must already count the new
    // rows when this runs.
    for (int row = 1; row < m_board.rows(); ++row)
        m_view.AddMeterRow(row);
    m_view.LayoutPanel();
}

void ViewReport::rowsRemoved()
{
    // Goes by the board's count, so it has to run while the board still counts the rows to be
    // taken away.
    for (int row = 1; row < m_board.rows(); ++row)
        m_view.RemoveMeterRow(row);
}

void ViewReport::meters(bool full, const SplitLinks &links)
{
    for (int row = 0; row < m_board.rows(); ++row)
        meterOnRow(row, full, links);
}

void ViewReport::meter(int split, const SplitLinks &links)
{
    if (const int row = m_board.rowOf(split); row >= 0)
        meterOnRow(row, false, links);
}

void ViewReport::meterOnRow(int row, bool full, const SplitLinks &links)
{
    const int i = m_board.splitOn(row);
    // Tested before at(i) reads the record; a row whose split the board doesn't hold is neither
    // drawn nor given a new meter.
    if (!m_board.has(i))
        return;
    const EngineView::SplitMeter meter =
        m_view.UpdateSplitMeter(row, full, m_board.at(i), links.isConnected(i));
    m_board.setMeter(i, meter.Percent, meter.Rate);
}

void ViewReport::indicator(int split, bool connected)
{
    if (const int row = m_board.rowOf(split); row >= 0)
        m_view.DrawSplitIndicator(row, connected);
}
