#include "engine/ViewReport.h"

#include "engine/SplitBoard.h"
#include "engine/SplitLinks.h"
#include "engine/SplitPlan.h"

void ViewReport::showStatus(int index, const QString &text)
{
    if (index < 0) {
        m_status = text;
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
}

void ViewReport::stopped()
{
    showStatus(-1, QStringLiteral("Completely stopped.."));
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
    for (int row = 1; row < m_board.rows(); ++row)
        m_view.AddMeterRow(row);
    m_view.LayoutPanel();
}

void ViewReport::rowsRemoved()
{
    for (int row = 1; row < m_board.rows(); ++row)
        m_view.RemoveMeterRow(row);
}

void ViewReport::meters(bool full, const SplitLinks &links)
{
    for (int row = 0; row < m_board.rows(); ++row) {
        const int i = m_board.splitOn(row);
        if (!m_board.has(i))
            continue;
        const EngineView::SplitMeter meter =
            m_view.UpdateSplitMeter(row, full, m_board.at(i), links.isConnected(i));
        m_board.setMeter(i, meter.Percent, meter.Rate);
    }
}

void ViewReport::indicator(int split, bool connected)
{
    if (const int row = m_board.rowOf(split); row >= 0)
        m_view.DrawSplitIndicator(row, connected);
}
