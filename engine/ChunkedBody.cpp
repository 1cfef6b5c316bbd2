/*
 * Reads the transfer coding out of a header table and decodes a chunked body byte by byte. feed()
 * is a state machine whose step, remaining size and line length live in the Decoder, so a piece
 * may end anywhere, even between CR and LF. A size line leads through sizeLineDone() to the data
 * or, for size 0, to the trailer, whose empty line ends the body.
 */
#include "engine/ChunkedBody.h"

#include <QStringList>

#include <limits>

namespace ChunkedBody {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

Coding CodingOf(const HeaderTable &table)
{
    Coding coding;
    QStringList named;
    QStringList items;
    for (qsizetype i = 1; i < table.size(); ++i) {
        if (table.at(i).Name.compare(QLatin1String("Transfer-Encoding"), Qt::CaseInsensitive))
            continue;
        named << table.at(i).Value;
        // Several lines and comma lists make one list, and blank items are dropped, so "chunked,"
        // still counts as "chunked" alone.
        for (const QString &item : table.at(i).Value.split(u',')) {
            if (!item.trimmed().isEmpty())
                items << item.trimmed();
        }
    }
    // Tests the lines and not the items: a Transfer-Encoding line with an empty value has no items
    // and is refused, not taken as Identity.
    if (named.isEmpty())
        return coding;
    coding.Named = named.join(QLatin1String(", "));
    const bool chunkedAlone = items.size() == 1 && items.first().compare(QLatin1String("chunked"),
                                                                         Qt::CaseInsensitive) == 0;
    coding.Result = chunkedAlone ? Coding::Kind::Chunked : Coding::Kind::Refused;
    return coding;
}

Decoder::State Decoder::feed(QByteArrayView input, QByteArray &body)
{
    qsizetype i = 0;
    const qsizetype n = input.size();
    while (m_state == State::Going && i < n) {
        const char c = input[i];
        if (m_step == Step::Data) {
            // Takes what this piece has: of a 5-byte chunk with 3 bytes at hand, 3 are appended
            // and m_left stays at 2.
            const qint64 take = qMin<qint64>(m_left, n - i);
            body.append(input.sliced(i, take));
            m_decoded += take;
            m_left -= take;
            i += take;
            if (m_left == 0)
                m_step = Step::DataCr;
            continue;
        }
        // Every other step reads one byte of a line.
        ++i;
        // The line end after the data is left out because m_lineLen still holds the length of the
        // chunk's size line, which may already be at the bound.
        if (m_step != Step::DataCr && m_step != Step::DataLf && ++m_lineLen > MaxLineBytes) {
            breakOff();
            break;
        }
        switch (m_step) {
        case Step::Size:
            if (const int digit = hexValue(c); digit >= 0) {
                // Tested before multiplying, since signed overflow is undefined: 7FFFFFFFFFFFFFF
                // may take one more F, but 800000000000000 takes no further digit.
                if (m_left > (std::numeric_limits<qint64>::max() - digit) / 16) {
                    breakOff();
                    // Leaves only the switch; the loop then ends because the state is Broken.
                    break;
                }
                // "1A" gives 1, then 1 * 16 + 10 = 26.
                m_left = m_left * 16 + digit;
                ++m_digits;
                break;
            }
            // Without this an empty size line would pass for size 0 and end the body early.
            if (m_digits == 0) {
                breakOff();
                break;
            }
            // The byte after the digits is what follows them.
            m_step = Step::SizeSpace;
            [[fallthrough]];
        case Step::SizeSpace:
            if (c == ' ' || c == '\t')
                break;
            if (c == ';')
                m_step = Step::Extension;
            else if (c == '\r')
                m_step = Step::SizeLf;
            else if (c == '\n')
                sizeLineDone();
            else
                breakOff();
            break;
        case Step::Extension:
            if (c == '\r')
                m_step = Step::SizeLf;
            else if (c == '\n')
                sizeLineDone();
            break;
        case Step::SizeLf:
            if (c == '\n')
                sizeLineDone();
            else
                breakOff();
            break;
        case Step::DataCr:
        case Step::DataLf:
            // A CR is accepted once; after it only LF will do.
            if (c == '\r' && m_step == Step::DataCr) {
                m_step = Step::DataLf;
            } else if (c == '\n') {
                m_step = Step::Size;
                m_left = 0;
                m_digits = 0;
                m_lineLen = 0;
            } else {
                breakOff();
            }
            break;
        case Step::Trailer:
            if (c == '\r')
                m_step = Step::TrailerEndLf;
            else if (c == '\n')
                m_state = State::Done;
            else
                m_step = Step::TrailerLine;
            break;
        case Step::TrailerLine:
            if (c == '\r')
                m_step = Step::TrailerLf;
            else if (c == '\n')
                m_step = Step::Trailer;
            break;
        case Step::TrailerLf:
        case Step::TrailerEndLf:
            if (c != '\n')
                breakOff();
            else if (m_step == Step::TrailerLf)
                m_step = Step::Trailer;
            else
                m_state = State::Done;
            break;
        case Step::Data:
            break;
        }
    }
    return m_state;
}

void Decoder::sizeLineDone()
{
    if (m_left == 0) {
        // The last chunk: the trailer section follows, counted as one line for its bound.
        m_step = Step::Trailer;
        // Gives the trailer the full bound, whatever the size line used.
        m_lineLen = 0;
        return;
    }
    m_step = Step::Data;
}

} // namespace ChunkedBody
