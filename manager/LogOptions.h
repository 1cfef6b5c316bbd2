#pragma once

#include <QString>
#include <QStringList>
#include <array>

// The six flags of the Logging menu and their stored form ("Log Option"): each flag as "1"
// (checked) or "0", followed by ";".
namespace LogOptions {

constexpr int Count = 6;
using Flags = std::array<bool, Count>;

// Flag 4, "&Sent Command", sends requests to the log view too.
constexpr int SentCommand = 4;

// The captions of mnuLG(0) to mnuLG(5).
QStringList Captions();

// Sets flag k from piece k of the text cut at ";", for the pieces there are (at most six);
// flags without a piece keep their state. An empty text has no pieces.
void Apply(const QString &stored, Flags &flags);

QString Stored(const Flags &flags);

} // namespace LogOptions
