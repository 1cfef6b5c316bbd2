#pragma once

#include <QtGlobal>

// The arithmetic of a speed limit: a bucket that fills at the rate, up to a small capacity, and
// that reads take their bytes from. Time comes in as the clock's milliseconds, so the rules are
// tested with numbers. Pure functions.
namespace TokenBucket {

// The fastest limit taken: a tebibyte a second.
constexpr qint64 MaxRate = qint64(1) << 40;

struct Bucket
{
    qint64 Rate = 0;  // bytes a second, 1..MaxRate
    qint64 Milli = 0; // what it holds, in thousandths of a byte: no fraction is lost
    qint64 At = 0;    // the clock's time Milli was brought up to
};

// An empty bucket at `now`: the first read waits for the rate, so that no burst runs ahead.
Bucket Start(qint64 rate, qint64 now);

// What a bucket holds at most: a quarter second of the rate, at least one byte. Small, so that
// any ten seconds stay within a few per cent of the rate.
qint64 Capacity(qint64 rate);

// What a refused reader waits for: a twentieth of a second of the rate (at least one byte), so
// that waits are few and reads are not crumbs.
qint64 Quantum(qint64 rate);

// The bucket filled up to `now` (a clock that went back adds nothing).
Bucket Filled(const Bucket &bucket, qint64 now);

// Whole bytes that may be read at `now`.
qint64 Available(const Bucket &bucket, qint64 now);

// The bucket after `bytes` were read at `now`; what was read beyond what it held is owed.
Bucket Taken(const Bucket &bucket, qint64 bytes, qint64 now);

// Milliseconds from `now` until `bytes` (at most the capacity) may be read; 0 when they may now.
qint64 WaitMs(const Bucket &bucket, qint64 bytes, qint64 now);

} // namespace TokenBucket
