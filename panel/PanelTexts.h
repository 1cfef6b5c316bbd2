#pragma once

#include "engine/SessionTypes.h"
#include "platform/Colour.h"

#include <QLocale>
#include <QString>

// The figures and texts of the panel's meter rows and information lines: pure functions of
// the split table's values, so that sizes beyond 2 GiB can be checked without a download.
namespace PanelTexts {

// Percent of a split's range done, 0 to 100; `previous` when the range is empty (a split
// whose end marker equals its offset keeps what it showed).
float splitPercent(const SplitRecord &split, float previous);

// Kilobytes received in the last second.
float splitRate(qint64 secondBytes);

// A connected split's meter: "[ 45.20% of 12.5 MB][ 10.3KB/Sec]".
QString connectedMeter(float percent, const QString &sizeTag, float rate,
                       const QLocale &locale = QLocale::system());

// A connected split of a download whose size nobody knows: what it stored so far, no share.
// "[ 1.50MB so far][ 10.3KB/Sec]".
QString soFarMeter(qint64 stored, float rate, const QLocale &locale = QLocale::system());

// The status of a split that is not connected: "Not Connected.. (45.2%)".
QString notConnectedStatus(float percent, const QLocale &locale = QLocale::system());

// A status shown on a meter row: "[" + text + "]".
QString meterStatus(const QString &text);

// The whole file's progress on the size line:
// "File Size: Done 1.50MB/10.00MB[ 15.0% Complete]". With the total unknown (0 or less), the
// bytes so far without a share: "File Size: Done 1.50MB so far".
QString doneText(const QString &heading, qint64 doneSize, qint64 totalSize,
                 const QLocale &locale = QLocale::system());

// The heading format of an information line: "l=7,bc=255,fc=16777215,font=b".
QString headingFormat(int headingLength, ColourValue borderColor);

} // namespace PanelTexts
