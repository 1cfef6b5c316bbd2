#pragma once

#include <QByteArray>
#include <QString>

// A user name and password for Basic authentication (RFC 7617). They live in memory only:
// never in a session file, a log or the log view.
struct Credentials
{
    QString User;
    QString Password;

    // Whether there is anybody to send: an empty user name, or "anonymous" (the window's user
    // box before anybody typed in it), is nobody.
    bool Given() const;

    // "USER:PASSWORD" as --user takes it, divided at its first ":" (a user name cannot hold
    // one); without a ":" the password is empty.
    static Credentials FromUserOption(const QString &text);

    // The value of an Authorization or Proxy-Authorization line: "Basic " and the name and
    // password, as UTF-8, in base 64.
    QByteArray BasicValue() const;
};
