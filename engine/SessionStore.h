#pragma once

#include "engine/SessionFile.h"
#include "engine/SessionTypes.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QLockFile;
class UserPrompt;

// How a download's session file is named, locked, saved and loaded, and its entry in the global
// file list. The engine decides when to save; this class knows how. One store serves one engine
// and the session it has under way.
class SessionStore final
{
    Q_DISABLE_COPY_MOVE(SessionStore)

public:
    // What a session file holds once read, its markers checked against the part files on disk
    // and its progress computed. Error 0: the record can be continued; otherwise the reader's
    // error number (SessionFile::SessionFileNotFound for a missing file) and Why in words.
    struct Loaded
    {
        SessionInfo Info;
        SplitTable Splits;
        int Error = 0;
        QString Why;
        // The file says every range is complete and the local file holds the whole size: the
        // download ended complete and was joined; nothing is left to fetch or join.
        bool Complete = false;
    };
    // The one reader of session files for resuming and for the resume list. A failure to read
    // is told to prompt (when given); each corrected marker to log (when given). Fields the
    // file does not name read as empty (Path, User) or 0 (RemotePort, SplitCount).
    static Loaded load(const QString &path, UserPrompt *prompt,
                       const SessionFile::MarkerLog &log = {});

    // A session file to resume, made current: locked, loaded, and its output locked too, as
    // another data folder may hold a session of its own for the same output. On a failure no
    // lock is kept, and either Refusal says which live download holds the session or its
    // output, or Session.Error and Session.Why say what is wrong with the file.
    struct Opened
    {
        Loaded Session;
        QString Refusal;
    };
    Opened open(const QString &path, UserPrompt *prompt);

    // Gives the session file at path another URL (and the sum it keeps on its own), everything
    // else as it was read; the file is replaced in one step, as a save replaces it. Empty on
    // success, else the failure as the user reads it. The caller holds the session's lock.
    static QString changeUrl(const QString &path, const QString &url, const QString &checksum,
                             qint32 codTimeout);

    // What a save writes: the session block (RemotePort as connection 0 was set to use), the
    // split table and the connect time-out.
    struct Record
    {
        SessionInfo Info;
        SplitTable Splits;
        qint32 CodTimeout = 0;
        // It drops the size and ranges it knew on purpose (a file with the wrong sum, fetched
        // afresh next time): saved over a session that knew them.
        bool ForgetsFile = false;
    };

    // Hands what the part files were given to the system; false with the reason when it fails.
    using FlushParts = std::function<bool(QString *error)>;

    explicit SessionStore(FlushParts flushParts);
    ~SessionStore();

    // The file of the session under way; empty while none is chosen or loaded.
    const QString &current() const { return m_current; }
    void setCurrent(const QString &name) { m_current = name; }
    // The current file, or the name a session of that host and local file gets. The session
    // folder is created when missing.
    QString fileName(const QString &dataDir, const QString &host, const QString &localFile) const;
    // The file of a new download: its own name, or the first free variant when that belongs to
    // another download (another local file of the same name, or a file that cannot be read);
    // locked with its output and made current. Empty when a live download holds either
    // (refusal says so).
    QString choose(const QString &dataDir, const QString &host, const QString &localFile,
                   QString *refusal);

    // Whether a live download (a panel or a process) holds the lock of a session of that host
    // and local file, of any variant: the file is spoken for, though nothing of it may be on
    // disk yet.
    static bool InUse(const QString &dataDir, const QString &host, const QString &localFile);

    // The local file for name in the data folder's download folder: name itself, or the first
    // free variant. A name another download has just chosen is not taken again, though nothing
    // of it is on disk yet.
    static QString FreeLocalFile(const QString &dataDir, const QString &host, const QString &name);

    // The session of a download whose local file was renamed before anything was saved: the
    // lock moves to the file chosen for the new name. False, with the refusal, when none is
    // free.
    bool move(const QString &dataDir, const QString &host, const QString &localFile,
              QString *refusal);

    // Locks a session file beside it (the lock holds the process id), so that no second panel or
    // process runs it too. One left by a process that died is taken over. False, with the
    // refusal, when a live download holds it; true without a lock where none can be made (the
    // saves then tell what is wrong with the place).
    bool lock(const QString &name, QString *refusal);
    // Locks the output beside the local file the same way, so that no run from another data
    // folder (with a session file of its own) writes the same parts. Kept with the session's.
    bool lockOutput(const QString &localFile, QString *refusal);
    bool locked() const { return bool(m_lock); }
    // Both locks go.
    void unlock();
    // No session under way: no current file, no lock.
    void forget();

    // The next quiet save writes whatever the text is, and lists the session again.
    void forgetSaved();
    // The session holds nothing worth resuming: the file the quiet saves wrote for it goes,
    // and so does its entry in the list at listPath. A file it did not write stays.
    void discard(const QString &listPath);

    // The global file list at listPath (none when empty) has one writer, this store: a session
    // is entered when it is saved to be resumed, and leaves when its download completes, under
    // its current name and the one it had before a move. A list that exists but cannot be read
    // is told to prompt, and so is a failed write; a missing list is no news.
    void list(const QString &listPath, const QString &name, UserPrompt *prompt);
    void unlist(const QString &listPath, UserPrompt *prompt);
    // Drops a session from the list at the user's word (the resume list's removal). False when
    // it was not listed or the list could not be rewritten.
    static bool Unlist(const QString &listPath, const QString &name, UserPrompt *prompt);

    // Writes the record to name: the parts flushed first, so that the markers never claim more
    // than the parts hold; the file replaced in one step. Empty on success, else the failure as
    // the user reads it ("Cannot save session file <name>: <reason>"). A record that knows no
    // file (no size) never replaces one on disk: that holds what an earlier run of this
    // download found, and an idle panel's stop or a start refused at once would lose it.
    QString save(const QString &dataDir, const QString &name, const Record &record);
    // As save, but only when the text (its date aside) changed since the last write, and
    // without a word: a failure is tried again at the next chance. After its first write the
    // session is entered in the global file list at listPath (none when empty) when the loop
    // next turns, or before any other step of the store, whichever comes first.
    // A record that only moves the markers of the file this store wrote last further on is
    // written when the event loop next turns, the parts flushed now: ranges that end together
    // cost one write, not one each (every write waits for the disk). Any other record is on
    // disk when this returns, and so is the waiting one before any other step of the store
    // (a newer record replaces it unwritten).
    void saveIfChanged(const QString &dataDir, const QString &listPath, const QString &name,
                       const Record &record);
    // Whether a quiet save waits for the event loop.
    bool savePending() const { return m_pending.has_value() || m_pendingList.has_value(); }

    // Whether `to` differs from `from` only in how far its ranges have come: the same file,
    // plan and ranges, and no marker further back.
    static bool OnlyAdvances(const Record &from, const Record &to);

private:
    struct Pending
    {
        QString DataDir;
        QString Name;
        Record Saved;
        QByteArray Undated;
    };

    bool write(const QString &dataDir, const QString &name, const Record &record,
               const QByteArray &undated, QString *error);
    bool writeFlushed(const QString &dataDir, const QString &name, const Record &record,
                      const QByteArray &undated, QString *error);
    // The waiting quiet save, written now (settle) or replaced by a newer record (drop).
    void settlePending();
    void dropPending();
    // Before a write of a newer record to name.
    void replacePending(const QString &name);

    FlushParts m_flushParts;
    QString m_current;
    QString m_before; // the file the session had before a move, listed perhaps by an earlier run
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLockFile> m_outputLock;
    QByteArray m_savedText; // the text last written, without its date line
    QString m_savedName;    // where it was written
    Record m_savedRecord;   // and what it said
    bool m_listed = false;  // entered in the global file list
    std::optional<Pending> m_pending;
    std::optional<std::pair<QString, QString>> m_pendingList; // list path, session file
    QTimer m_pendingTimer;
};
