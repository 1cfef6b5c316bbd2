#include "manager/gallery/Gallery.h"
#include "manager/gallery/Samples.h"

#include "panel/Vortaq.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>

namespace Gallery {

namespace {

// The file the sample download fetches: four splits of 2 MiB.
constexpr qint64 SplitBytes = 2 * 1024 * 1024;
constexpr qint64 FileBytes = 4 * SplitBytes;

// How each split's connection behaves: a share of its range at once, then either a steady
// trickle (the connection stays open) or a close (the split ends, not connected).
struct SplitScript
{
    double burst;          // share of the range sent at once
    qint64 bytesPerSecond; // afterwards; 0 closes the connection
};
constexpr std::array<SplitScript, 4> Scripts{{
    {0.62, 96 * 1024},
    {0.35, 37 * 1024},
    {0.80, 0},
    {0.20, 0},
}};

// A loopback server just able to feed the panel a download in four splits: it reads the
// range asked for and answers it as the split's script says. A split that closed is refused
// when it comes back, so its attempts run out and it stays not connected.
class ScriptedServer final : public QObject
{
public:
    ScriptedServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/sample-archive.bin").arg(m_server.serverPort());
    }

private:
    void serve(QTcpSocket *socket)
    {
        socket->setParent(this);
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            *request += socket->readAll();
            if (request->contains("\r\n\r\n"))
                answer(socket, *request);
        });
    }

    void answer(QTcpSocket *socket, const QByteArray &request)
    {
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        static const QRegularExpression range(QStringLiteral("Range: bytes=(\\d+)-(\\d*)"));
        const QRegularExpressionMatch m = range.match(QString::fromLatin1(request));
        const qint64 first = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        const qint64 last =
            m.hasMatch() && !m.captured(2).isEmpty() ? m.captured(2).toLongLong() : FileBytes - 1;
        const int split = int(qBound(qint64(0), first / SplitBytes, qint64(3)));
        const SplitScript &script = Scripts.at(std::size_t(split));
        if (m_closed.at(std::size_t(split))) {
            socket->disconnectFromHost();
            return;
        }

        const QByteArray header = "HTTP/1.1 206 Partial Content\r\nAccept-Ranges: bytes\r\n"
                                  "Content-Range: bytes " +
                                  QByteArray::number(first) + '-' + QByteArray::number(last) + '/' +
                                  QByteArray::number(FileBytes) +
                                  "\r\nContent-Length: " + QByteArray::number(last - first + 1) +
                                  "\r\n\r\n";
        socket->write(header);
        const qint64 rangeEnd = qMin<qint64>(last + 1, (split + 1) * SplitBytes);
        const qint64 burst = qint64(double(rangeEnd - first) * script.burst);
        socket->write(QByteArray(burst, '\x5a'));
        if (script.bytesPerSecond == 0) {
            m_closed.at(std::size_t(split)) = true;
            socket->disconnectFromHost();
            return;
        }
        auto *trickle = new QTimer(socket);
        QObject::connect(trickle, &QTimer::timeout, socket, [socket, script] {
            socket->write(QByteArray(script.bytesPerSecond / 10, '\x5a'));
        });
        trickle->start(100);
    }

    QTcpServer m_server;
    std::array<bool, 4> m_closed{};
};

// Panel 0 as the main window designs it, in the colours of its first scheme, "&Sky".
void designAndColour(Vortaq &panel)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    panel.setFont(font);
    panel.setBorderStyle(0);
    panel.setCaption(QStringLiteral("Vortaq1"));
    panel.resize(305, panel.height()); // 4575 twips
    panel.setBackColor(16761087);
    panel.setBorderColor(16744576);
    panel.setCaptionBackColor(16711680);
    panel.setCaptionForeColor(16761087);
    panel.setForeColor(16711680);
    panel.setProgressBack(16761087);
    panel.setProgressBorder(16761024);
    panel.setProgressFill(16711680);
}

// Runs the event loop until done() holds, looking every 20 ms; false after ms.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QEventLoop loop;
    QTimer poll;
    QDeadlineTimer deadline(ms);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    poll.start(20);
    if (!done())
        loop.exec();
    return done();
}

int saveFlushed(Vortaq &panel, const QString &dir, const QString &name)
{
    panel.flushUpdates();
    return save(panel, dir, name) ? 0 : 1;
}

// One bar strip of the panel per style 0 to 10, numbered, stacked into one picture.
int saveTextures(Vortaq &panel, const QString &dir)
{
    const QRect row = PanelLayout::pixelRect(panel.layoutTwips().rows.front());
    const QRect strip(0, row.top(), row.left(), row.height());
    constexpr int NumberWidth = 24;
    QImage sheet(strip.width() + NumberWidth, strip.height() * 11, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setFont(panel.Font());
    for (int style = 0; style <= 10; ++style) {
        panel.setProgBar_ID(style);
        panel.flushUpdates();
        const QImage grabbed = panel.grab(strip).toImage();
        const int y = style * strip.height();
        painter.drawText(QRect(0, y, NumberWidth - 4, strip.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(style));
        painter.drawImage(NumberWidth, y, grabbed);
    }
    painter.end();
    panel.setProgBar_ID(0);
    QLabel holder;
    holder.setPixmap(QPixmap::fromImage(sheet));
    holder.resize(sheet.size());
    return save(holder, dir, QStringLiteral("panel-textures")) ? 0 : 1;
}

} // namespace

int renderPanelSamples(const QString &dir)
{
    int failures = 0;

    Vortaq idle;
    designAndColour(idle);
    failures += saveFlushed(idle, dir, QStringLiteral("panel-idle"));

    Vortaq collapsed;
    designAndColour(collapsed);
    collapsed.setVisualState(1);
    failures += saveFlushed(collapsed, dir, QStringLiteral("panel-collapsed"));

    // A real download in four splits: two still connected at different speeds, two ended.
    ScriptedServer server;
    QTemporaryDir work;
    if (!server.listen() || !work.isValid()) {
        std::fputs("panel samples: no loopback server or temporary folder\n", stderr);
        return failures + 2;
    }
    Vortaq splits;
    designAndColour(splits);
    splits.setDataDir(work.path() + u'/');
    splits.setMaxConTry(2);
    splits.setUrlAddress(server.url());
    splits.setLocalFilePath(work.filePath(QStringLiteral("sample-archive.bin")));
    splits.StartDownload();
    const DownloadEngine &engine = splits.engine();
    const bool ready = waitFor(
        [&] {
            return engine.Session().SplitCount == 4 && engine.SplitConnected(0) &&
                   engine.SplitConnected(1) && !engine.SplitConnected(2) &&
                   !engine.SplitConnected(3) && engine.Seconds() >= 3;
        },
        15000);
    if (!ready) {
        std::fputs("panel samples: the sample download did not reach its four splits\n", stderr);
        return failures + 2;
    }
    failures += saveFlushed(splits, dir, QStringLiteral("panel-splits"));
    failures += saveTextures(splits, dir);
    return failures;
}

} // namespace Gallery
