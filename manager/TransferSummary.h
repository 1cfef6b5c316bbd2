#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// What the status bar says of all the panels together, once a second: how many downloads
// run and how many links wait for a free panel, their total speed, and the time left at
// that speed. Pure, so that every case is a row of a table.
namespace TransferSummary {

struct Panel
{
    bool running = false;
    double bytesPerSecond = 0; // the panel's speed over its last second
    qint64 done = 0;
    qint64 total = 0;    // 0: not known (yet)
    bool paused = false; // not running: paused by its user, to go on later
};

// "2 running, 1 paused, 1 waiting | 1.50 MB/s | 3 min 20 s left"; "1 paused" when only paused
// downloads are left; "No download running" when nothing runs, waits or is paused. The time left is
// unknown while a running download's size is, or nothing arrives.
QString Text(const QList<Panel> &panels, int waiting);

// A speed as people read it: "512 B/s", "12.5 KB/s", "1.50 MB/s".
QString Speed(double bytesPerSecond);

// A time to wait, rounded up to whole seconds: "45 s", "3 min 20 s", "2 h 05 min".
QString Duration(double seconds);

} // namespace TransferSummary
