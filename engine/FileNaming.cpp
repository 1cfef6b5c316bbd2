/*
 * Turns text from a server, a URL or a browser into a local file name. A Content-Disposition value
 * is split into parameters, among which a readable extended name wins over the plain one; failing
 * both, the URL's last path segment serves. FromDisposition and FromUrl return names as found, and
 * Choose and Chosen clean them before handing them on. Chosen goes by a provisional name from
 * start() until served() settles it.
 */
#include "engine/FileNaming.h"

#include "engine/Url.h"

#include <QByteArray>
#include <QList>
#include <QStringDecoder>

namespace FileNaming {

namespace {

struct Parameter
{
    QString Name; // lower case
    QString Value;
};

// The parameters of a header value "type; name=value; name="quoted \" value"", in order.
QList<Parameter> parameters(const QString &text)
{
    QList<Parameter> out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype start = i;
        while (i < n && text.at(i) != u'=' && text.at(i) != u';')
            ++i;
        // In "attachment; filename=a.txt" the first word stops at the semicolon and is skipped;
        // the next round then reads the name up to its equals sign.
        if (i >= n || text.at(i) == u';') {
            ++i; // the disposition type, or a name without a value
            continue;
        }
        Parameter p;
        p.Name = text.mid(start, i - start).trimmed().toLower();
        ++i;
        while (i < n && (text.at(i) == u' ' || text.at(i) == u'\t'))
            ++i;
        if (i < n && text.at(i) == u'"') {
            for (++i; i < n && text.at(i) != u'"'; ++i) {
                // A backslash makes the next character literal, so an escaped quote does not end
                // the string.
                if (text.at(i) == u'\\' && i + 1 < n)
                    ++i;
                p.Value += text.at(i);
            }
            // Skips whatever follows the closing quote. Semicolons inside the quotes were already
            // taken as part of the value.
            while (i < n && text.at(i) != u';')
                ++i;
        } else {
            const qsizetype from = i;
            while (i < n && text.at(i) != u';')
                ++i;
            p.Value = text.mid(from, i - from).trimmed();
        }
        ++i;
        out.append(p);
    }
    return out;
}

// charset'language'percent-encoded, in UTF-8 or ISO-8859-1; empty when it cannot be read.
QString extendedValue(const QString &value)
{
    // For "UTF-8'en'a%20b" the quotes part off the charset and the language, which is ignored, and
    // the rest decodes to "a b".
    const qsizetype first = value.indexOf(u'\'');
    const qsizetype second = first < 0 ? -1 : value.indexOf(u'\'', first + 1);
    if (second < 0)
        return QString();
    const QString charset = value.left(first).trimmed().toLower();
    const QByteArray bytes = QByteArray::fromPercentEncoding(value.mid(second + 1).toLatin1());
    if (charset == QLatin1String("iso-8859-1"))
        return QString::fromLatin1(bytes);
    if (charset != QLatin1String("utf-8"))
        return QString();
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // further call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    return utf8.hasError() ? QString() : decoded;
}

bool invisible(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Surrogate:
        return true;
    default:
        return false;
    }
}

} // namespace

QString Cleaned(const QString &name)
{
    const qsizetype cut = qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    QString out = name.mid(cut + 1);
    // Goes before the dots are stripped, as an invisible character in front would otherwise shield
    // a leading dot.
    out.removeIf(invisible);
    out = out.trimmed();
    while (out.startsWith(u'.'))
        out = out.mid(1).trimmed();
    return out;
}

QString FromDisposition(const QString &value)
{
    QString plain;
    bool plainSeen = false;
    for (const Parameter &p : parameters(value)) {
        if (p.Name == QLatin1String("filename*")) {
            // An unreadable extended value is passed over, so a plain name before or after it can
            // still serve.
            if (const QString extended = extendedValue(p.Value); !extended.isEmpty())
                return extended;
        } else if (p.Name == QLatin1String("filename") && !plainSeen) {
            plainSeen = true;
            plain = Url::Utf8FromWire(p.Value);
        }
    }
    return plain;
}

QString FromUrl(const QString &url)
{
    const QString target = Url::Split(url.trimmed()).Target;
    const QString path =
        target.left(target.indexOf(u'?') < 0 ? target.size() : target.indexOf(u'?'));
    // The segment is cut before decoding, so "a%2Fb" comes out as "a/b"; Cleaned later reduces
    // that to "b".
    return Url::PercentDecoded(QStringView(path).sliced(path.lastIndexOf(u'/') + 1));
}

QString Safe(const QString &name)
{
    const QString out = Cleaned(name);
    return out.isEmpty() ? QStringLiteral("download") : out;
}

QString Choose(const QString &disposition, const QString &url)
{
    if (const QString served = Cleaned(FromDisposition(disposition)); !served.isEmpty())
        return served;
    return Safe(FromUrl(url));
}

QString Chosen::start(const QString &suggested, const QString &url)
{
    // A browser's name for the link holds; the server names the file otherwise.
    m_goesBy = Cleaned(suggested);
    m_fromServer = m_goesBy.isEmpty();
    if (m_fromServer)
        m_goesBy = Choose(QString(), url);
    return m_goesBy;
}

QString Chosen::served(const QString &disposition, const QString &url)
{
    if (!m_fromServer)
        return QString();
    // Cleared before the name is worked out, so a further reply gets an empty answer and cannot
    // rename the file.
    m_fromServer = false;
    const QString name = Choose(disposition, url);
    return name == m_goesBy ? QString() : name;
}

} // namespace FileNaming
