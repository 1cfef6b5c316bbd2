#pragma once

#include "engine/SessionTypes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// The transfer coding of a reply body, and the decoder of the one coding the engine reads.
namespace ChunkedBody {

struct Coding
{
    enum class Kind
    {
        Identity, // no Transfer-Encoding: the body is as it is
        Chunked,  // "chunked" alone: decoded
        Refused,  // anything else: a coding nobody asked for, never stored
    };
    Kind Result = Kind::Identity;
    QString Named; // what the Transfer-Encoding lines say, for the refusal
};

// Reads every Transfer-Encoding line of a reply header (names compared ignoring case). Only
// "chunked", once, is read: "gzip, chunked" would need a decoder the engine does not have,
// and "identityx" or "chunked, chunked" are no codings it knows.
Coding CodingOf(const HeaderTable &table);

// Decodes a chunked body as it arrives, in pieces of any size: the size lines (hexadecimal,
// with chunk extensions after ";" skipped), the data, the last chunk and the trailer fields
// after it (skipped). Lines may end in CR LF or LF alone. A size that is no hexadecimal
// number, one beyond 63 bits, a chunk not followed by its line end, or a size line or
// trailer beyond MaxLineBytes makes the body Broken: the reply is then a cut one.
class Decoder final
{
public:
    enum class State
    {
        Going,  // more is to come
        Done,   // the last chunk and its trailer have come
        Broken, // not a chunked body
    };

    // A size line, with its extensions, or the trailer section longer than this is refused
    // rather than collected without end.
    static constexpr qsizetype MaxLineBytes = 64 * 1024;

    // Appends the body bytes in input to body. Once Done or Broken, input is not read: bytes
    // after the end belong to no body of this reply.
    State feed(QByteArrayView input, QByteArray &body);

    State state() const { return m_state; }
    // Body bytes given out so far.
    qint64 decoded() const { return m_decoded; }

private:
    enum class Step
    {
        Size,      // hexadecimal digits of a size line
        SizeSpace, // blanks after the digits
        Extension, // after ";" up to the line end
        SizeLf,    // CR seen at the end of a size line
        Data,      // m_left bytes of the chunk
        DataCr,    // the line end after a chunk's data
        DataLf,
        Trailer,      // the start of a trailer line, or the empty line that ends the body
        TrailerLine,  // inside a trailer field
        TrailerLf,    // CR seen at the end of a trailer line
        TrailerEndLf, // CR seen on the empty line
    };

    void breakOff() { m_state = State::Broken; }
    // The end of a size line: the chunk's data, or the trailer after the last chunk.
    void sizeLineDone();

    State m_state = State::Going;
    Step m_step = Step::Size;
    qint64 m_left = 0;       // size being read, then data bytes left of the chunk
    int m_digits = 0;        // of the size being read
    qsizetype m_lineLen = 0; // bytes of the size line or trailer so far
    qint64 m_decoded = 0;
};

} // namespace ChunkedBody
