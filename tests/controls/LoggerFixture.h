#pragma once

#include "controls/Logger.h"
#include "support/RecordingPrompt.h"

#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <memory>

// A shown log view in a fixed-width font whose prompt records, so no test ever waits on a
// message box.
struct LoggerFixture
{
    RecordingPrompt prompt;
    std::unique_ptr<Logger> logger = std::make_unique<Logger>();

    LoggerFixture()
    {
        logger->setPrompt(&prompt);
        logger->setFont(QFont(QStringLiteral("Courier New"), 9));
        logger->resize(400, 300);
        logger->show();
        logger->activateWindow();
        // Focus tests depend on it; say so plainly when the platform did not activate it.
        if (!QTest::qWaitForWindowActive(logger.get()))
            qWarning("the log view window did not become active");
    }

    // Sizes the control so that exactly `lines` whole lines fit its surface.
    void fitLines(int lines) const
    {
        const int h = int(std::lround(logger->LineHeight()));
        const int padPixels = int(std::ceil(lines * h / 15.0));
        const int extra = logger->height() - logger->Frame1()->height();
        logger->resize(logger->width(), padPixels + extra);
    }

    void addLines(int count, const QString &prefix = QStringLiteral("line ")) const
    {
        for (int i = 1; i <= count; ++i)
            logger->AddLog(prefix + QString::number(i), i % 8);
    }

    // Pixel row of the middle of display row `row` (0 = top of the surface).
    int rowMiddle(int row) const { return int((row + 0.5) * logger->LineHeight() / 15.0); }
};
