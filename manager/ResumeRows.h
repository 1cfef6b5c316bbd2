#pragma once

#include <QString>
#include <QStringList>

struct SessionInfo;

// What one row of the resume list shows for an interrupted download.
namespace ResumeRows {

// The column captions, in order.
QStringList Columns();

// The image key for a URL, from the text after its last "." (compared in capitals).
QString IconKey(const QString &url);

// The seven column texts of a row: URL, status, size, done, ratio, resume, local file.
QStringList Texts(const SessionInfo &info);

// The row's key in the list: "ITEM_" + its 1-based row number.
QString Key(int rowNumber);

} // namespace ResumeRows
