#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the command line asked for. Parsing is pure: the current folder and the default data
// folder come in as arguments, so that a table test can drive it.
struct CliOptions
{
    enum class Mode
    {
        Download,
        Resume,
        Help,
        Version
    };

    Mode mode = Mode::Download;
    QString url;
    QString output;      // absolute, or empty: the engine chooses
    QString sessionFile; // --resume
    // --url with --resume: the download goes on from this address, once it proves to serve
    // the same file; empty: from the session's own.
    QString newUrl;
    // -d; without it, the folder that holds a resumed session file's DownloadConf, else the
    // default data folder.
    QString dataDir;
    std::optional<int> splits; // 1..6; unset: the engine's default
    std::optional<int> minKb;  // 10 or more
    std::optional<int> tries;  // attempts per split, 1..254; unset: DefaultTries
    static constexpr int DefaultTries = 5;
    // -u: "USER:PASSWORD" for Basic authentication; kept in memory only.
    std::optional<QString> user;
    std::optional<QString> agent; // set, possibly empty (then no User-Agent is sent)
    bool keepParts = false;       // --keep-parts: the part files stay after a complete join
    bool quiet = false;
    bool verbose = false;
    int timeout = 60;             // -T: seconds; 0 waits for ever
    QStringList caCertificates;   // --ca-certificate, each file in turn
    std::optional<QString> proxy; // --proxy: one proxy for every scheme
    bool noProxy = false;         // --no-proxy: none, whatever the environment says
    QString checksum;             // --checksum ALGO=HEX, lower case; empty: none given
    qint64 limitRate = 0;         // --limit-rate: bytes a second; 0: no limit
    QString error;                // non-empty: bad usage, with the reason
};

// args without the program name.
CliOptions parseCliArguments(const QStringList &args, const QString &currentDir,
                             const QString &defaultDataDir);

QString cliUsage();
QString cliVersion();
