/*
 * Extracts user agent values from key=value text, in file order; a file that cannot be opened
 * gives an empty list.
 */
#include "manager/AgentList.h"

#include "platform/TextLines.h"

#include <QFile>

namespace AgentList {

QStringList Parse(const QString &text)
{
    QStringList agents;
    for (const QString &raw : TextLines::SplitLines(text)) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        // Only the first "=" splits, so "$user_agent=A=b" gives "A=b"; a space before it spoils
        // the match.
        if (line.left(equals).toUpper() == QLatin1String("$USER_AGENT"))
            agents.append(line.mid(equals + 1));
    }
    return agents;
}

QStringList Read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Parse(QString::fromUtf8(file.readAll()));
}

} // namespace AgentList
