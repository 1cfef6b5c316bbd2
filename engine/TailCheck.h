#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

// Whether a server's bytes are the bytes a part already holds: the part's last bytes, up to
// MaxBytes before its split's next byte, against the bytes of a reply that was asked to start
// there. A part that came from another run, another download, a damaged disk or another
// version of the file fails it, for at most MaxBytes per split. Pure: the part's bytes come in
// once, the reply's as they arrive, in order.
class TailCheck final
{
public:
    // What a request asks again at most, before the split's next byte.
    static constexpr qint64 MaxBytes = 4096;

    enum class Result
    {
        None,      // nothing to compare: no check was asked for
        Pending,   // the reply has not yet sent every byte of the tail
        Same,      // every byte of the tail came again, each the same
        Different, // a byte came that the part does not hold
    };

    // How many bytes before the next one a request asks again, for a split that has stored
    // `stored` bytes: MaxBytes, or all it has when that is less.
    static qint64 OverlapFor(qint64 stored) { return qBound<qint64>(0, stored, MaxBytes); }

    // The part holds `tail` at the file positions from..from + tail.size() - 1 (counted from 1).
    // An empty tail has nothing to prove: the result is Same at once.
    void expect(qint64 from, QByteArray tail);
    void clear();
    Result result() const { return m_result; }

    // The reply's bytes at file positions pos..pos + bytes.size() - 1: those that fall on the
    // tail are compared, the others are not the check's. Returns the result after them.
    Result compare(qint64 pos, QByteArrayView bytes);

private:
    qint64 m_from = 1;
    QByteArray m_tail;
    qint64 m_compared = 0; // bytes of the tail compared so far, from its start
    Result m_result = Result::None;
};
