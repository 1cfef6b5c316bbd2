#pragma once

#include "support/PeerProcess.h"
#include "support/TestCertificates.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

// A real nginx (/usr/sbin/nginx) run as the current user on a free loopback port, with a
// generated configuration and document root inside a temporary folder, stopped when the
// fixture goes. The document root holds one deterministic file, served three ways:
//   /<name>           plain, ranges honoured
//   /noranges/<name>  ranges ignored (always 200 with the whole file)
//   /slow/<name>      at a limited rate, when one was asked for (benchmarks)
// and redirects to it, each answered with nginx's own small HTML body:
//   /redirect/<code>        one redirect with that status (301, 302, 303, 307 or 308),
//                           an absolute location
//   /redirect/chain/1       three hops: 302 absolute, 301 "/redirect/chain/3" (absolute
//                           path), 307 "../../<name>" (relative path)
//   /redirect/loop/a        302 to /redirect/loop/b, which sends back to a
//   /redirect/hops/<n>      n redirects (1 to MaxHops) before the file
//   /redirect/https         302 to the file over TLS (with Options::tls)
//   /redirect/ftp           302 to an ftp:// location
// With Options::tls it also listens with TLS on three more ports, every location served
// on each: httpsPort() with a certificate for 127.0.0.1 and localhost signed by the
// authority in caFile(), untrustedPort() with one signed by an authority nobody trusts,
// and wrongHostPort() with one for TestCertificates::wrongHostName() signed by caFile().
class NginxFixture final
{
public:
    struct Options
    {
        qint64 fileSize = 3 * 1024 * 1024 + 12345;
        QString fileName = QStringLiteral("big.bin");
        QByteArray slowRate; // nginx limit_rate value, e.g. "2m"; empty: no /slow/ location
        bool tls = false;    // also serve over TLS (certificates made with openssl)
    };
    static constexpr int MaxHops = 12;

    NginxFixture() = default;
    NginxFixture(const NginxFixture &) = delete;
    NginxFixture &operator=(const NginxFixture &) = delete;

    static QString binary() { return QStringLiteral("/usr/sbin/nginx"); }

    // False with a reason when nginx is missing or does not come up.
    bool start(const Options &options, QString *error);
    bool start(QString *error) { return start(Options(), error); }
    void stop() { m_peer.stop(); }

    quint16 port() const { return m_port; }
    QString url(const QString &path) const; // path with its leading "/"
    QString fileName() const { return m_options.fileName; }
    QString fileUrl() const { return url(u'/' + m_options.fileName); }
    QString noRangesUrl() const { return url(QStringLiteral("/noranges/") + m_options.fileName); }
    QString slowUrl() const { return url(QStringLiteral("/slow/") + m_options.fileName); }
    QString filePath() const;       // the served file on disk
    QByteArray fileContent() const; // what the file holds
    QString errorLog() const;
    QString accessLog() const; // one line per request, every port's

    // The redirects above, on the plain port.
    QString redirectUrl(int code) const;
    QString redirectChainUrl() const { return url(QStringLiteral("/redirect/chain/1")); }
    QString redirectLoopUrl() const { return url(QStringLiteral("/redirect/loop/a")); }
    QString redirectHopsUrl(int hops) const;
    QString redirectToHttpsUrl() const { return url(QStringLiteral("/redirect/https")); }
    QString redirectToFtpUrl() const { return url(QStringLiteral("/redirect/ftp")); }

    // TLS (Options::tls): https://127.0.0.1:<port><path>, path with its leading "/".
    quint16 httpsPort() const { return m_httpsPort; }
    quint16 untrustedPort() const { return m_untrustedPort; }
    quint16 wrongHostPort() const { return m_wrongHostPort; }
    QString httpsUrl(const QString &path) const { return tlsUrl(m_httpsPort, path); }
    QString httpsFileUrl() const { return httpsUrl(u'/' + m_options.fileName); }
    QString untrustedUrl(const QString &path) const { return tlsUrl(m_untrustedPort, path); }
    QString wrongHostUrl(const QString &path) const { return tlsUrl(m_wrongHostPort, path); }
    QString caFile() const { return m_certificates.caFile(); } // the authority to trust
    QList<QSslCertificate> authority() const;                  // caFile() read
    const TestCertificates &certificates() const { return m_certificates; }

private:
    QByteArray locations() const;
    QByteArray server(const QByteArray &listen, const QString &certificate,
                      const QString &key) const;
    QString tlsUrl(quint16 port, const QString &path) const;

    Options m_options;
    PeerProcess m_peer;
    TestCertificates m_certificates;
    quint16 m_port = 0;
    quint16 m_httpsPort = 0;
    quint16 m_untrustedPort = 0;
    quint16 m_wrongHostPort = 0;
};
