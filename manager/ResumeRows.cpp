/*
 * Turns a SessionInfo, a URL or a panel caption into the texts and the image key of a list row,
 * and words the questions and notices around it. Nothing here touches a widget or keeps state
 * beyond one constant table, so the functions may be called in any order. Texts returns its values
 * in the order of the captions in Columns: a column added, moved or dropped in one has to change
 * in the other as well.
 */
#include "manager/ResumeRows.h"

#include "engine/SessionTypes.h"
#include "platform/DisplayText.h"

#include <QHash>

namespace ResumeRows {

QStringList Columns()
{
    return {QStringLiteral("Url Address"),  QStringLiteral("Status"),
            QStringLiteral("Size (Bytes)"), QStringLiteral("Done (Bytes)"),
            QStringLiteral("Ratio"),        QStringLiteral("Resume"),
            QStringLiteral("Local File")};
}

QString IconKey(const QString &url)
{
    // "a.tar.gz" is looked up as "GZ" and gives "zip". When a query or a slash follows the last
    // dot, as in "x.zip?id=1", the text "ZIP?ID=1" matches no extension and gives "dat".
    const qsizetype dot = url.lastIndexOf(u'.');
    if (dot < 0)
        return QStringLiteral("leaf");
    // Filled once, at the first call. The extensions have to be in capitals, because the lookup
    // below capitalises the URL's text first.
    static const QHash<QString, QString> byExtension = [] {
        QHash<QString, QString> map;
        auto add = [&map](const char *key, std::initializer_list<const char *> extensions) {
            for (const char *extension : extensions)
                map.insert(QLatin1String(extension), QLatin1String(key));
        };
        add("msi", {"MSI"});
        add("txt", {"TXT"});
        add("zip", {"ZIP", "RAR", "JAR", "GZIP", "CAB", "GZ", "TAR", "BZ2"});
        add("htm", {"HTM", "HTML", "XHTML", "XML"});
        add("setup", {"EXE"});
        add("exe", {"BAT", "SH", "COM"});
        add("dll", {"DLL", "OCX", "TLB", "LIB"});
        return map;
    }();
    return byExtension.value(url.mid(dot + 1).toUpper(), QStringLiteral("dat"));
}

QStringList Texts(const SessionInfo &info)
{
    // Decided on the unrounded percentage: 99.9 is still "Stopped..".
    const bool completed = info.Percent >= 100.0f;
    return {info.Url,
            completed ? QStringLiteral("Completed..") : QStringLiteral("Stopped.."),
            QString::number(info.TotalSize),
            QString::number(info.DoneSize),
            DisplayText::fixed(info.Percent, 1) + u'%',
            info.Resume != 0 ? QStringLiteral("Yes") : QStringLiteral("No"),
            info.LocalFile};
}

QString Key(int rowNumber)
{
    return QStringLiteral("ITEM_") + QString::number(rowNumber);
}

QString RunningStatus(const QString &panel)
{
    return QStringLiteral("Running in ") + panel;
}

QString RunningNotice(const QString &panel)
{
    return QStringLiteral("This download is running in ") + panel + QStringLiteral(" already.");
}

QString RemovalQuestion(const QString &url)
{
    return QStringLiteral("Remove this download from the resume list?\r\n") + url +
           QStringLiteral("\r\nIts files stay where they are.");
}

QString AddressPrompt()
{
    // Two short lines: the box is no wider than the window.
    return QStringLiteral("A new address for this download.\r\nIt must serve the same file: "
                          "the bytes on disk are\r\ncompared before any is fetched.");
}

QString CheckingStatus()
{
    return QStringLiteral("Checking new address..");
}

QString AddressRefused(const QString &why)
{
    return why + QStringLiteral("\r\nNothing was changed: the download keeps its address.");
}

} // namespace ResumeRows
