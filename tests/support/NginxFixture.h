#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real nginx (/usr/sbin/nginx) run as the current user on a free loopback port, with a
// generated configuration and document root inside a temporary folder, stopped when the
// fixture goes. The document root holds one deterministic file, served three ways:
//   /<name>           plain, ranges honoured
//   /noranges/<name>  ranges ignored (always 200 with the whole file)
//   /slow/<name>      at a limited rate, when one was asked for (benchmarks)
class NginxFixture final
{
public:
    struct Options
    {
        qint64 fileSize = 3 * 1024 * 1024 + 12345;
        QString fileName = QStringLiteral("big.bin");
        QByteArray slowRate; // nginx limit_rate value, e.g. "2m"; empty: no /slow/ location
    };

    NginxFixture() = default;
    ~NginxFixture();
    NginxFixture(const NginxFixture &) = delete;
    NginxFixture &operator=(const NginxFixture &) = delete;

    static QString binary() { return QStringLiteral("/usr/sbin/nginx"); }

    // False with a reason when nginx is missing or does not come up.
    bool start(const Options &options, QString *error);
    bool start(QString *error) { return start(Options(), error); }
    void stop();

    quint16 port() const { return m_port; }
    QString url(const QString &path) const; // path with its leading "/"
    QString fileUrl() const { return url(u'/' + m_options.fileName); }
    QString noRangesUrl() const { return url(QStringLiteral("/noranges/") + m_options.fileName); }
    QString slowUrl() const { return url(QStringLiteral("/slow/") + m_options.fileName); }
    QString filePath() const;       // the served file on disk
    QByteArray fileContent() const; // what the file holds
    QString errorLog() const;

private:
    Options m_options;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};
