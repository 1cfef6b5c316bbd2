#pragma once

#include "engine/FileSum.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class QThread;

// Computes the sum of a finished file on a thread of its own, so that a large file is read
// without holding up the event loop (and the window with it), and tells the result on the
// thread that started it, from its event loop.
class SumCheck final
{
public:
    // The sum found, in lower-case hex; or, when the file could not be read whole, why not.
    struct Result
    {
        QByteArray Found;
        QString Error;
    };
    using Done = std::function<void(const Result &)>;

    explicit SumCheck(Done done);
    ~SumCheck();
    SumCheck(const SumCheck &) = delete;
    SumCheck &operator=(const SumCheck &) = delete;

    // Starts reading path, dropping a check under way.
    void start(const QString &path, const FileSum::Sum &sum);
    // Drops the check under way: its result is never told.
    void drop();
    bool running() const { return bool(m_run); }

private:
    struct Run;

    Done m_done;
    std::unique_ptr<QObject> m_receiver; // where results come back: the starting thread
    std::shared_ptr<Run> m_run;          // the check under way
};
