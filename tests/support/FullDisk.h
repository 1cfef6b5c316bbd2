#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>

// A folder where writes fail for want of room, in one of two ways:
// - SizeLimit: a file-size limit on this process (or a child): a file growing past kLimit bytes
//   fails with EFBIG, as a file on a filling disk fails. Needs no rights, so it runs everywhere.
// - Tmpfs: a small tmpfs mounted on the folder and filled to its last byte (ENOSPC), as the
//   disk really is full. Offered only where the test may mount one (root, where allowed).
// Prepare the files that must survive first, then fill().
class FullDisk final
{
    Q_DISABLE_COPY_MOVE(FullDisk)

public:
    enum class Kind
    {
        SizeLimit,
        Tmpfs
    };
    static constexpr qint64 kLimit = 256;

    static bool canMount()
    {
        static const bool allowed = [] {
            QTemporaryDir dir;
            if (!dir.isValid() || !mountOn(dir.path()))
                return false;
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
            return true;
        }();
        return allowed;
    }

    // Every kind this machine allows: the size limit always.
    static QList<Kind> kinds()
    {
        QList<Kind> out{Kind::SizeLimit};
        if (canMount())
            out.append(Kind::Tmpfs);
        return out;
    }

    static const char *name(Kind kind)
    {
        return kind == Kind::Tmpfs ? "full tmpfs" : "file size limit";
    }

    // A data table of one column, "kind", with a row for every kind this machine allows.
    static void addRows();

    // Creates folder; a tmpfs (of tmpfsBytes, a multiple of the page size) is mounted over it
    // at once, so it must be new or empty. A test that fills it its own way need not fill().
    FullDisk(Kind kind, const QString &folder, qint64 tmpfsBytes = 128 * 1024)
        : m_kind(kind), m_folder(folder)
    {
        m_ready = QDir().mkpath(folder) && (kind == Kind::SizeLimit || mountOn(folder, tmpfsBytes));
        m_mounted = kind == Kind::Tmpfs && m_ready;
    }

    ~FullDisk()
    {
        release();
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }

    bool ready() const { return m_ready; }

    // The system's description of the failure every write now meets.
    QString errorText() const
    {
        return QString::fromLocal8Bit(std::strerror(m_kind == Kind::Tmpfs ? ENOSPC : EFBIG));
    }

    // From here on, writes fail: the tmpfs is filled, or this process gets the size limit.
    bool fill()
    {
        if (m_kind == Kind::SizeLimit) {
            if (::getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
                return false;
            m_limited = true;
            m_oldHandler = std::signal(SIGXFSZ, SIG_IGN); // the write reports the error instead
            struct rlimit small = m_saved;
            small.rlim_cur = rlim_t(kLimit);
            return ::setrlimit(RLIMIT_FSIZE, &small) == 0;
        }
        QFile filler(m_folder + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) > 0) {
        }
        // Byte by byte into the last page, so that not one byte is left.
        while (filler.write("f", 1) > 0) {
        }
        return filler.error() != QFileDevice::NoError;
    }

    // Lifts this process's size limit so that the test can look at what was left.
    void release()
    {
        if (!m_limited)
            return;
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
        m_limited = false;
    }

    // A child started by process meets the same failure (a tmpfs is full for everybody).
    void limitChild(QProcess &process) const
    {
        if (m_kind != Kind::SizeLimit)
            return;
        process.setChildProcessModifier([] {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit small = {};
            ::getrlimit(RLIMIT_FSIZE, &small);
            small.rlim_cur = rlim_t(kLimit);
            ::setrlimit(RLIMIT_FSIZE, &small);
        });
    }

private:
    static bool mountOn(const QString &folder, qint64 bytes = 128 * 1024)
    {
        const QByteArray options = "size=" + QByteArray::number(bytes);
        return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                       options.constData()) == 0;
    }

    Kind m_kind;
    QString m_folder;
    bool m_ready = false;
    bool m_mounted = false;
    bool m_limited = false;
    struct rlimit m_saved = {};
    void (*m_oldHandler)(int) = SIG_DFL;
};

Q_DECLARE_METATYPE(FullDisk::Kind)

inline void FullDisk::addRows()
{
    QTest::addColumn<Kind>("kind");
    for (Kind kind : kinds())
        QTest::newRow(name(kind)) << kind;
}
