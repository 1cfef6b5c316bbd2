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

// The status of a row whose session runs in a panel now, named by its caption ("Vortaq2"),
// and what "&Resume .." or a removal says of it instead of acting.
QString RunningStatus(const QString &panel);
QString RunningNotice(const QString &panel);

// The question before a row leaves the list, for the download at url.
QString RemovalQuestion(const QString &url);

// "Change address...": the input box's prompt, the status of a row while its new address is
// checked, and the notice of a refused one (what differed, and that nothing changed).
QString AddressPrompt();
QString CheckingStatus();
QString AddressRefused(const QString &why);

} // namespace ResumeRows
