#include "engine/ModFileTime.h"

#include "platform/TextNumber.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTime>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace ModFileTime {

namespace {

// The leading number of a fixed-width field; 0 when it has none. Fields are at most a few
// digits wide, except the asctime year, which is bounded before it reaches an int.
qint64 fieldNumber(const QString &text)
{
    return TextNumber::leadingInteger(text);
}

// Characters from..to of text, counted from 1 as the date forms are described; empty where
// the text is shorter.
QString chars(const QString &text, int from, int to)
{
    return text.mid(from - 1, to - from + 1);
}

// Of the years ending in the two digits, the latest no more than 50 years after now.
qint64 fullYear(qint64 twoDigits, int currentYear)
{
    if (twoDigits < 0 || twoDigits > 99)
        return twoDigits;
    const qint64 limit = qint64(currentYear) + 50;
    return limit - ((limit - twoDigits) % 100 + 100) % 100;
}

struct Fields
{
    qint64 year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

} // namespace

int DayIndex(QStringView name)
{
    static const char *const days[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
    const QString key = name.left(3).toString().toUpper();
    for (int i = 0; i < 7; ++i) {
        if (key == QLatin1String(days[i]))
            return i;
    }
    return 0;
}

int MonthIndex(QStringView name)
{
    static const char *const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    const QString key = name.left(3).toString().toUpper();
    for (int i = 0; i < 12; ++i) {
        if (key == QLatin1String(months[i]))
            return i + 1;
    }
    return 0;
}

bool ParseHttpDate(QStringView textView, QDateTime &utc, int currentYear)
{
    const QString text = textView.toString();
    const qsizetype blank = text.indexOf(u' ');
    Fields f;
    // The day of week is read by every form but never checked against the date.
    if (blank == 4) {
        // RFC 1123: Sun, 06 Nov 1994 08:49:37 GMT
        f.day = fieldNumber(chars(text, 6, 7));
        f.month = MonthIndex(chars(text, 9, 11));
        f.year = fieldNumber(chars(text, 13, 16));
        f.hour = fieldNumber(chars(text, 18, 19));
        f.minute = fieldNumber(chars(text, 21, 22));
        f.second = fieldNumber(chars(text, 24, 25));
    } else if (blank == 3) {
        // asctime: Sun Nov  6 08:49:37 1994
        const QString rest = text.mid(4).trimmed();
        f.month = MonthIndex(rest.left(3));
        const QString dayOn = rest.mid(4).trimmed();
        const qsizetype dayEnd = dayOn.indexOf(u' ');
        f.day = fieldNumber(dayEnd < 0 ? dayOn : dayOn.left(dayEnd));
        const QString time = dayEnd < 0 ? QString() : dayOn.mid(dayEnd + 1);
        f.hour = fieldNumber(time.mid(0, 2));
        f.minute = fieldNumber(time.mid(3, 2));
        f.second = fieldNumber(time.mid(6, 2));
        f.year = fieldNumber(time.mid(9).trimmed());
    } else if (blank >= 5) {
        // RFC 850: Sunday, 06-Nov-94 08:49:37 GMT
        const qsizetype comma = text.indexOf(u',');
        const QString rest = comma < 0 ? QString() : text.mid(comma + 1).trimmed();
        f.day = fieldNumber(rest.mid(0, 2));
        f.month = MonthIndex(rest.mid(3, 3));
        f.year =
            fullYear(fieldNumber(rest.mid(7, 2)),
                     currentYear > 0 ? currentYear : QDateTime::currentDateTimeUtc().date().year());
        const QString time = rest.mid(10).trimmed();
        f.hour = fieldNumber(time.mid(0, 2));
        f.minute = fieldNumber(time.mid(3, 2));
        f.second = fieldNumber(time.mid(6, 2));
    } else {
        return false;
    }

    if (f.year < 1601 || f.year > 9999 || f.hour < 0 || f.hour > 23 || f.minute < 0 ||
        f.minute > 59 || f.second < 0 || f.second > 59 || f.month < 1 || f.month > 12 ||
        f.day < 1 || f.day > 31)
        return false;
    const QDate date(int(f.year), int(f.month), int(f.day));
    if (!date.isValid())
        return false;
    utc = QDateTime(date, QTime(int(f.hour), int(f.minute), int(f.second)), Qt::UTC);
    return utc.isValid();
}

int SetFileTimeFromHttpDate(const QString &path, QStringView date)
{
    QDateTime moment;
    if (!ParseHttpDate(date, moment))
        return 0;
    // Opened read-write without truncation, and never created: only its times change.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return 0;
    // Only the modification time is named, so the access time stays as it was.
    file.setFileTime(moment, QFileDevice::FileModificationTime);
    file.close();
    return 0;
}

bool IsPathSeparator(QChar c)
{
    return c == u'/' || c == QDir::separator();
}

bool MakeDir(const QString &path, QString *errorText)
{
    // mkdir itself rather than QDir, so that the reason for a refusal is the system's own.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
        return true;
    if (errorText)
        *errorText = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool MakeDirTree(const QString &path, QString *errorText)
{
    QString tree = path;
    if (tree.isEmpty() || !IsPathSeparator(tree.back()))
        tree += QDir::separator();
    for (qsizetype i = 0; i < tree.size(); ++i) {
        if (!IsPathSeparator(tree.at(i)))
            continue;
        const QString prefix = tree.left(i + 1);
        if (QFileInfo(prefix).isDir())
            continue;
        QString why;
        // Another program may have made the folder in the meantime: that is no failure.
        if (!MakeDir(prefix, &why) && !QFileInfo(prefix).isDir()) {
            if (errorText)
                *errorText = why;
            return false;
        }
    }
    return true;
}

qint64 FileLength(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isFile())
        return -1;
    return info.size();
}

qint64 WriteFully(QIODevice &out, const QByteArray &bytes, QString *errorText)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = out.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            // A short write sets no error; the write after it is the one that says why.
            if (errorText)
                *errorText = out.errorString();
            break;
        }
        done += n;
    }
    return done;
}

bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *errorText)
{
    QSaveFile file(path);
    // Never fall back to writing the target in place: that is what the temporary file avoids.
    file.setDirectWriteFallback(false);
    QString error;
    auto fail = [&] {
        if (errorText)
            *errorText = error.isEmpty() ? file.errorString() : error;
        file.cancelWriting();
        return false;
    };
    // Unbuffered, so that every write reaches the system here and its failure is seen: a
    // buffered write "succeeds" and the commit then renames a short file over the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail();
    if (WriteFully(file, bytes, &error) != bytes.size())
        return fail();
    if (!file.flush())
        return fail();
#ifdef Q_OS_UNIX
    // Blocks a file system allocates late fail here, and only here; the commit ignores it.
    // A file system that cannot sync at all says EINVAL: nothing was lost there.
    if (::fsync(file.handle()) != 0 && errno != EINVAL) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return fail();
    }
#endif
    if (!file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
#ifdef Q_OS_UNIX
    // The rename itself lives in the folder; a failure here leaves the new file in place, so it
    // is not reported.
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
#endif
    return true;
}

namespace {

constexpr qint64 kCopyBlock = 1024 * 1024;

bool copyThroughMemory(QFile &from, qint64 fromOffset, QFile &to, qint64 toOffset, qint64 length,
                       QString *error)
{
    if (!from.seek(fromOffset) || !to.seek(toOffset)) {
        *error = from.error() != QFileDevice::NoError ? from.errorString() : to.errorString();
        return false;
    }
    QByteArray block;
    for (qint64 done = 0; done < length;) {
        const qint64 want = qMin(kCopyBlock, length - done);
        block.resize(want);
        if (from.read(block.data(), want) != want) {
            *error = from.error() != QFileDevice::NoError
                         ? from.errorString()
                         : QStringLiteral("Unexpected end of file");
            return false;
        }
        if (to.write(block.constData(), want) != want) {
            *error = to.errorString();
            return false;
        }
        done += want;
    }
    return true;
}

} // namespace

bool CopyFileRange(QFile &from, qint64 fromOffset, QFile &to, qint64 toOffset, qint64 length,
                   QString *error)
{
#ifdef Q_OS_LINUX
    // QFile buffers writes; the descriptors must see everything written so far.
    if (!to.flush()) {
        *error = to.errorString();
        return false;
    }
    const loff_t end = fromOffset + length;
    loff_t in = fromOffset;
    loff_t out = toOffset;
    while (in < end) {
        const qint64 want = qMin<qint64>(end - in, qint64(1) << 30);
        const ssize_t n = ::copy_file_range(from.handle(), &in, to.handle(), &out, size_t(want), 0);
        if (n > 0)
            continue; // copy_file_range moved `in` and `out` on
        if (n == 0) {
            *error = QStringLiteral("Unexpected end of file");
            return false;
        }
        if (errno == EINTR)
            continue;
        // File systems or kernels without it: copy the ordinary way, from the start.
        if (in == fromOffset && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                                 errno == EOPNOTSUPP || errno == EBADF))
            return copyThroughMemory(from, fromOffset, to, toOffset, length, error);
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
#else
    return copyThroughMemory(from, fromOffset, to, toOffset, length, error);
#endif
}

} // namespace ModFileTime
