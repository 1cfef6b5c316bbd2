/*
 * Fills log views with made-up entries and saves three pictures of them. Two share the main
 * window's set-up and the same conversation, and differ in bullets and selected line; the third
 * shows eight categories after reading an empty property bag. Each picture has its own logger, and
 * pending events are run before it is grabbed so that posted updates are in it.
 */
#include "gallery/Gallery.h"
#include "gallery/Samples.h"

#include "controls/Logger.h"
#include "platform/PropertyBag.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollBar>

namespace Gallery {

namespace {

// The log view as the main window sets it up: black, Courier New 9, its category colours.
void setUpAsHost(Logger &logger)
{
    // Only categories 0, 4, 5 and 6 get a colour here; 1, 2, 3 and 7 keep the ones the logger came
    // with.
    logger.setBackColor(0);
    logger.setBorderStyle(1);
    logger.setFont(QFont(QStringLiteral("Courier New"), 9));
    logger.setLogColors(0, 16777215);
    logger.setLogColors(4, 16776960);
    logger.setLogColors(5, 16777215);
    logger.setLogColors(6, 65535);
}

// Uses each category from 0 to 7 at least once. Three entries pass a third argument (1, 2 and 4);
// the others leave it at its default.
void addConversation(Logger &logger)
{
    logger.AddLog(QStringLiteral("Starting session.."), 0);
    logger.AddLog(QStringLiteral("Connection refused, retrying (2 of 5)"), 1);
    logger.AddLog(QStringLiteral("Server ignores ranges: one split only"), 2);
    logger.AddLog(QStringLiteral("GET /pub/archive.tar.gz HTTP/1.1"), 3);
    logger.AddLog(QStringLiteral("Hint: raise the split size for small files"), 4);
    logger.AddLog(QStringLiteral("Host: 127.0.0.1:8080"), 5);
    logger.AddLog(QStringLiteral("HTTP/1.1 206 Partial Content"), 6, 1);
    logger.AddLog(QStringLiteral("Content-Range: bytes 0-1048575/73400320"), 6);
    logger.AddLog(QStringLiteral("Last-Modified: Tue, 04 Jun 2024 10:11:12 GMT"), 6, 2);
    logger.AddLog(QStringLiteral("Session saved"), 7, 4);
    QString longLine = QStringLiteral("User-Agent: ");
    while (longLine.size() < 330)
        longLine += QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) Vortaq/0.8 ");
    // Eight repeats bring the text from 12 to 356 characters, and the cut makes it exactly 330,
    // more than twice the wrap length of 150 that render sets.
    logger.AddLog(longLine.left(330), 5);
    logger.AddLog(QStringLiteral("Connection: close"), 5);
}

// A select of 0 or less leaves the selection alone.
int render(const QString &dir, const QString &name, bool bullets, int select)
{
    Logger logger;
    setUpAsHost(logger);
    logger.setUseBullet(bullets);
    logger.setWordWrapLength(150);
    logger.resize(640, 250);
    logger.show();
    addConversation(logger);
    QCoreApplication::processEvents();
    if (select > 0) {
        // Select as the arrow keys would, from the newest line upward.
        QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(logger.Pad(), &in);
        // Ends only because each Up key lowers the selected line; if that line starts at or below
        // select, no key is sent.
        while (logger.SelectedLine() > select) {
            QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
            QCoreApplication::sendEvent(logger.Pad(), &up);
        }
    }
    // A second round, for the repaint the selection asked for.
    QCoreApplication::processEvents();
    return save(logger, dir, name) ? 0 : 1;
}

int renderDefaults(const QString &dir)
{
    Logger logger;
    // The bag is empty, so no stored value can replace a default. The border comes after it, so
    // that reading the properties cannot undo it.
    logger.ReadProperties(PropertyBag());
    logger.setBorderStyle(1);
    logger.resize(480, 150);
    logger.show();
    for (int i = 0; i < 8; ++i)
        logger.AddLog(QStringLiteral("Category %1 in its default colour").arg(i), i);
    QCoreApplication::processEvents();
    return save(logger, dir, QStringLiteral("logger-defaults")) ? 0 : 1;
}

} // namespace

int renderLoggerSamples(const QString &dir)
{
    int failures = 0;
    failures += render(dir, QStringLiteral("logger-bullets"), true, 7);
    failures += render(dir, QStringLiteral("logger-nobullets"), false, 13);
    failures += renderDefaults(dir);
    return failures;
}

} // namespace Gallery
