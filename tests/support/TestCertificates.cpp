/*
 * Makes the key and certificate files for TLS tests by running the openssl command once per step.
 * make() stores the folder, creates two self-signed authorities and then has them sign three
 * server certificates. Each step finds the files of earlier ones by name in that folder, so the
 * authorities must exist before anything is signed. A failing step ends the chain and leaves its
 * reason in `error`.
 */
#include "support/TestCertificates.h"

#include "support/PeerProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>

bool TestCertificates::make(const QString &folder, QString *error)
{
    // Set first, because file() builds every path from it.
    m_folder = folder;
    if (!PeerProcess::requireProgram(program(), QStringLiteral("openssl"), error))
        return false;
    if (!QDir().mkpath(folder))
        return PeerProcess::fail(error, QStringLiteral("cannot create ") + folder);
    const QString loopback = QStringLiteral("IP:127.0.0.1,DNS:localhost");
    // The && chain stops at the first failure, so a later step never runs without its authority's
    // files.
    return makeAuthority(QStringLiteral("ca"), QStringLiteral("Vortaq Test Authority"), error) &&
           makeAuthority(QStringLiteral("untrusted-ca"), QStringLiteral("Untrusted Authority"),
                         error) &&
           makeSigned(QStringLiteral("server"), QStringLiteral("ca"), loopback, error) &&
           makeSigned(QStringLiteral("untrusted"), QStringLiteral("untrusted-ca"), loopback,
                      error) &&
           makeSigned(QStringLiteral("wronghost"), QStringLiteral("ca"),
                      QStringLiteral("DNS:") + wrongHostName(), error);
}

bool TestCertificates::makeAuthority(const QString &name, const QString &commonName, QString *error)
{
    // A single openssl call writes both the key and the self-signed certificate. -nodes leaves the
    // key unencrypted, so it loads without a passphrase.
    return run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                QStringLiteral("-keyout"), file(name + QStringLiteral(".key")),
                QStringLiteral("-out"), file(name + QStringLiteral(".pem")),
                QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"),
                QStringLiteral("/CN=") + commonName, QStringLiteral("-addext"),
                QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
               error);
}

// Works in three steps: the extensions go to name.ext, a new key and request to name.key and
// name.csr, and the authority then signs the request into name.pem. `hosts` is in openssl's
// subjectAltName form, and `authority` is the base name of a pair makeAuthority() has written.
bool TestCertificates::makeSigned(const QString &name, const QString &authority,
                                  const QString &hosts, QString *error)
{
    const QString extensions = file(name + QStringLiteral(".ext"));
    QFile ext(extensions);
    const QByteArray text = "subjectAltName=" + hosts.toLatin1() +
                            "\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                            "extendedKeyUsage=serverAuth\n";
    if (!ext.open(QIODevice::WriteOnly) || ext.write(text) != text.size())
        return PeerProcess::fail(error, QStringLiteral("cannot write ") + extensions);
    // Closed before openssl reads it, so that no text is left in QFile's buffer.
    ext.close();
    const QString request = file(name + QStringLiteral(".csr"));
    const QString commonName = hosts.section(u',', 0, 0).section(u':', 1);
    // Serial numbers differ per certificate, as a verifier may expect of one authority.
    static int serial = 1000;
    // The request carries only the name and the key; the extensions come in at signing, through
    // -extfile. The serial is raised before use, so the first certificate of the process gets
    // 1001, and both authorities draw from the same counter.
    return run({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                file(name + QStringLiteral(".key")), QStringLiteral("-out"), request,
                QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName},
               error) &&
           run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                QStringLiteral("-CA"), file(authority + QStringLiteral(".pem")),
                QStringLiteral("-CAkey"), file(authority + QStringLiteral(".key")),
                QStringLiteral("-set_serial"), QString::number(++serial), QStringLiteral("-days"),
                QStringLiteral("825"), QStringLiteral("-extfile"), extensions,
                QStringLiteral("-out"), file(name + QStringLiteral(".pem"))},
               error);
}

bool TestCertificates::run(const QStringList &arguments, QString *error)
{
    QProcess openssl;
    // Merged, so that readAll() below also returns what openssl writes to standard error.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(program(), arguments);
    // The wait fails when openssl did not start or runs beyond 30 s. The exit status is checked
    // before the exit code, which means nothing after a crash.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        return PeerProcess::fail(
            error, QStringLiteral("openssl ") + arguments.join(u' ') + QStringLiteral(" failed: ") +
                       QString::fromLocal8Bit(openssl.readAll()) + openssl.errorString());
    }
    return true;
}
