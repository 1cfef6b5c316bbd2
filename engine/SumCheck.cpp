#include "engine/SumCheck.h"

#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>

namespace {

// Read a slice at a time, so that a dropped check stops soon.
constexpr qint64 kSlice = qint64(1) << 20;

SumCheck::Result digest(const QString &path, QCryptographicHash::Algorithm algorithm,
                        const std::atomic<bool> &dropped)
{
    SumCheck::Result result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.Error = file.errorString();
        return result;
    }
    QCryptographicHash hash(algorithm);
    QByteArray slice(kSlice, Qt::Uninitialized);
    while (!dropped.load()) {
        const qint64 got = file.read(slice.data(), slice.size());
        if (got < 0) {
            result.Error = file.errorString();
            return result;
        }
        if (got == 0)
            break;
        hash.addData(QByteArrayView(slice.constData(), got));
    }
    result.Found = hash.result().toHex();
    return result;
}

} // namespace

struct SumCheck::Run
{
    std::atomic<bool> Dropped = false;
    std::unique_ptr<QThread> Thread;
};

SumCheck::SumCheck(Done done) : m_done(std::move(done)), m_receiver(std::make_unique<QObject>()) {}

SumCheck::~SumCheck()
{
    drop();
}

void SumCheck::start(const QString &path, const FileSum::Sum &sum)
{
    drop();
    auto run = std::make_shared<Run>();
    QObject *receiver = m_receiver.get();
    const QCryptographicHash::Algorithm algorithm = sum.Algorithm;
    // The thread holds the run's flag, not the run: the run may be dropped while it reads.
    run->Thread.reset(QThread::create(
        [this, run = std::weak_ptr<Run>(run), path, algorithm, receiver, dropped = &run->Dropped] {
            const Result result = digest(path, algorithm, *dropped);
            if (dropped->load())
                return;
            // Told on the starting thread; a run dropped or replaced meanwhile is not ours to tell.
            QMetaObject::invokeMethod(
                receiver,
                [this, run, result] {
                    const std::shared_ptr<Run> finished = run.lock();
                    if (!finished || finished != m_run)
                        return;
                    finished->Thread->wait();
                    m_run.reset();
                    m_done(result);
                },
                Qt::QueuedConnection);
        }));
    m_run = run;
    run->Thread->start();
}

void SumCheck::drop()
{
    if (!m_run)
        return;
    // The thread stops at its next slice; nothing it found is told.
    const std::shared_ptr<Run> run = std::move(m_run);
    run->Dropped = true;
    run->Thread->wait();
}
