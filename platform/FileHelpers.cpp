#include "platform/FileHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace FileHelpers {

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

qint64 WriteFully(QIODevice &out, const char *bytes, qint64 size, QString *errorText)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = out.write(bytes + done, size - done);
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

#ifdef Q_OS_UNIX

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A new file beside target, named target.XXXXXX, that no one else has opened; -1 with errno.
int createBeside(const QByteArray &target, QByteArray *tempName)
{
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = target + '.';
        for (int i = 0; i < 6; ++i)
            name += Letters[QRandomGenerator::global()->bounded(int(sizeof(Letters) - 1))];
        // 0666 so that the user's umask decides a new file's rights, as for any other file.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            *tempName = name;
            return fd;
        }
    }
    return -1;
}

bool writeAll(int fd, const char *bytes, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A short write sets no error: the one after it says why.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        bytes += n;
        size -= n;
    }
    return true;
}

} // namespace

// The temporary file is synced once, before the rename: the disk is waited for twice in all
// (the file, then the folder), where a QSaveFile commit would wait a third time for a sync
// of its own that finds nothing left to write.
bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *errorText)
{
    // A link is followed: the file it names is replaced, and the link stays.
    const QFileInfo info(path);
    const QString targetPath = info.isSymLink() ? info.symLinkTarget() : path;
    const QByteArray target = QFile::encodeName(targetPath);
    // A file its owner made read-only is not replaced behind their back.
    if (::access(target.constData(), F_OK) == 0 && ::access(target.constData(), W_OK) != 0) {
        if (errorText)
            *errorText = systemError(errno);
        return false;
    }
    QByteArray temp;
    int error = 0;
    const int fd = createBeside(target, &temp);
    if (fd < 0) {
        error = errno;
    } else {
        // An existing file keeps its rights.
        struct stat old;
        if (::stat(target.constData(), &old) == 0)
            ::fchmod(fd, old.st_mode & 07777);
        // A file system that cannot sync at all says EINVAL: nothing was lost there. Blocks a
        // file system allocates late fail at the sync, and only there.
        if (!writeAll(fd, bytes.constData(), bytes.size()) || (::fsync(fd) != 0 && errno != EINVAL))
            error = errno;
        if (::close(fd) != 0 && error == 0 && errno != EINTR)
            error = errno;
        if (error == 0 && ::rename(temp.constData(), target.constData()) != 0)
            error = errno;
        if (error != 0)
            ::unlink(temp.constData());
    }
    if (error != 0) {
        if (errorText)
            *errorText = systemError(error);
        return false;
    }
    // The rename itself lives in the folder; a failure here leaves the new file in place, so it
    // is not reported.
    const int folder = ::open(QFile::encodeName(QFileInfo(targetPath).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

#else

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
    if (WriteFully(file, bytes, &error) != bytes.size() || !file.flush())
        return fail();
    if (!file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    return true;
}

#endif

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

} // namespace FileHelpers
