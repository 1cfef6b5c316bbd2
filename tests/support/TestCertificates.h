#pragma once

#include <QString>

// Certificates for TLS peers, made with the `openssl` command into a given folder:
//   an authority (caFile) that tests trust, and signed by it a server certificate for
//   127.0.0.1 and localhost (serverCertificate/serverKey) and one for the host name
//   wrong.invalid only (wrongHostCertificate/wrongHostKey);
//   a second authority that nobody trusts, and signed by it a certificate for 127.0.0.1
//   and localhost (untrustedCertificate/untrustedKey).
// Keys are P-256, so making them all takes a fraction of a second.
class TestCertificates final
{
public:
    static QString program() { return QStringLiteral("/usr/bin/openssl"); }

    // False with a reason (what openssl printed) when a certificate cannot be made.
    bool make(const QString &folder, QString *error);

    QString caFile() const { return file(QStringLiteral("ca.pem")); }
    QString serverCertificate() const { return file(QStringLiteral("server.pem")); }
    QString serverKey() const { return file(QStringLiteral("server.key")); }
    QString untrustedCaFile() const { return file(QStringLiteral("untrusted-ca.pem")); }
    QString untrustedCertificate() const { return file(QStringLiteral("untrusted.pem")); }
    QString untrustedKey() const { return file(QStringLiteral("untrusted.key")); }
    QString wrongHostCertificate() const { return file(QStringLiteral("wronghost.pem")); }
    QString wrongHostKey() const { return file(QStringLiteral("wronghost.key")); }
    static QString wrongHostName() { return QStringLiteral("wrong.invalid"); }

private:
    QString file(const QString &name) const { return m_folder + u'/' + name; }
    bool makeAuthority(const QString &name, const QString &commonName, QString *error);
    bool makeSigned(const QString &name, const QString &authority, const QString &hosts,
                    QString *error);
    bool run(const QStringList &arguments, QString *error);

    QString m_folder;
};
