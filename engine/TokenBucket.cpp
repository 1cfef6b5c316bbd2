/*
 * Works out how many bytes a rate allows by a given time, on bucket values that are passed in and
 * returned, never changed in place. Filled brings a bucket up to date, and Available, Taken and
 * WaitMs all start from it.
 */
#include "engine/TokenBucket.h"

#include <algorithm>

namespace TokenBucket {

namespace {

qint64 rateOf(const Bucket &bucket)
{
    // A default bucket has rate 0; the lower bound keeps the divisions by the rate valid.
    return std::clamp<qint64>(bucket.Rate, 1, MaxRate);
}

} // namespace

Bucket Start(qint64 rate, qint64 now)
{
    return {std::clamp<qint64>(rate, 1, MaxRate), 0, now};
}

qint64 Capacity(qint64 rate)
{
    return qMax<qint64>(std::clamp<qint64>(rate, 1, MaxRate) / 4, 1);
}

qint64 Quantum(qint64 rate)
{
    return qMax<qint64>(std::clamp<qint64>(rate, 1, MaxRate) / 20, 1);
}

Bucket Filled(const Bucket &bucket, qint64 now)
{
    Bucket out = bucket;
    const qint64 rate = rateOf(bucket);
    const qint64 elapsed = qMax<qint64>(now - bucket.At, 0);
    const qint64 full = Capacity(rate) * 1000;
    out.At = qMax(now, bucket.At);
    if (bucket.Milli >= full)
        return out;
    // Bytes a second times milliseconds are thousandths of a byte; the product is only formed
    // when it stays below what the bucket has room for.
    const qint64 room = full - bucket.Milli;
    // At 1,000 bytes a second an empty bucket has room for 250,000 thousandths, so 100 ms add
    // 100,000 and anything over 250 ms fills it.
    out.Milli = elapsed > room / rate ? full : bucket.Milli + rate * elapsed;
    return out;
}

qint64 Available(const Bucket &bucket, qint64 now)
{
    return qMax<qint64>(Filled(bucket, now).Milli / 1000, 0);
}

Bucket Taken(const Bucket &bucket, qint64 bytes, qint64 now)
{
    Bucket out = Filled(bucket, now);
    out.Milli -= qMax<qint64>(bytes, 0) * 1000;
    return out;
}

qint64 WaitMs(const Bucket &bucket, qint64 bytes, qint64 now)
{
    const qint64 rate = rateOf(bucket);
    // A wait for more than the capacity would never end, as the bucket cannot hold that much.
    const qint64 need = std::clamp<qint64>(bytes, 0, Capacity(rate)) * 1000;
    const qint64 have = Filled(bucket, now).Milli;
    if (have >= need)
        return 0;
    // Rounded up, so that the bytes are there when the wait ends: one byte at rate 3 takes 334 ms,
    // since 333 ms give only 999 thousandths.
    return (need - have + rate - 1) / rate;
}

} // namespace TokenBucket
