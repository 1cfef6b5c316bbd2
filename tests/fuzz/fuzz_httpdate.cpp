// HTTP dates in their three forms, and a file stamped with one.
#include "engine/HttpDate.h"
#include "fuzz/FuzzCheck.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

using namespace HttpDate;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Header values are 8-bit text.
    const QString text = QString::fromLatin1(Fuzz::bytes(data, size));
    FUZZ_CHECK(DayIndex(text) >= 0 && DayIndex(text) <= 6);
    FUZZ_CHECK(MonthIndex(text) >= 0 && MonthIndex(text) <= 12);

    // Two-digit years are placed relative to the current year: try the edges of the range.
    for (const int currentYear : {2026, 1601, 9999}) {
        QDateTime utc;
        if (ParseHttpDate(text, utc, currentYear)) {
            FUZZ_CHECK(utc.isValid());
            FUZZ_CHECK(utc.timeSpec() == Qt::UTC);
            FUZZ_CHECK(utc.date().year() >= 1601 && utc.date().year() <= 9999);
            // The moment written in the two forms with four-digit years reads back as itself.
            const QLocale c = QLocale::c();
            for (const QString &form : {QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"),
                                        QStringLiteral("ddd MMM d hh:mm:ss yyyy")}) {
                QString written = c.toString(utc, form);
                if (utc.date().day() < 10 && form.startsWith(QLatin1String("ddd MMM")))
                    written.insert(8, u' '); // asctime pads the day with a blank
                QDateTime reread;
                FUZZ_CHECK(ParseHttpDate(written, reread, currentYear));
                FUZZ_CHECK(reread == utc);
            }
        }
    }

    static const QString stamped = Fuzz::inputFile(QByteArray("x"), QStringLiteral("stamped"));
    FUZZ_CHECK(SetFileTimeFromHttpDate(stamped, text) == 0);
    FUZZ_CHECK(QFileInfo(stamped).size() == 1);
    return 0;
}
