#pragma once

#include "engine/DownloadEngine.h"
#include "platform/Colour.h"

#include <QFont>
#include <QString>
#include <QWidget>

class PropertyBag;
class UserPrompt;

// One download as the main window sees it: a DownloadEngine joined to the panel that shows
// it. The host talks to this class only; the engine's events reach it as the signals below,
// in their declared order, raised synchronously (a handler runs to its end before the
// engine goes on, and may call back into the panel). Geometry is in twips.
//
// A click anywhere on the panel (its children included) gives the panel itself the input
// focus, so a host watching QEvent::FocusIn on the panel learns that the user selected it.
//
// This is the contract the main window is written against. The panel's own drawing, layout
// and storage members are added where the panel is built.
class Vortaq : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Vortaq)

public:
    // prompt is not owned; null stands for one that says nothing and answers No.
    explicit Vortaq(UserPrompt *prompt = nullptr, QWidget *parent = nullptr);
    ~Vortaq() override;

    // ---- the engine, reached through the panel -----------------------------------------
    QString UrlAddress() const;
    void setUrlAddress(const QString &url);
    QString LocalFilePath() const;
    void setLocalFilePath(const QString &path);
    qint32 RemotePort() const;
    void setRemotePort(qint32 port);
    QString DataDir() const;
    void setDataDir(const QString &folder);
    quint8 MaxSplit() const;
    void setMaxSplit(int value);
    qint32 SplitMinSize() const;
    void setSplitMinSize(qint32 kilobytes);
    quint8 MaxConTry() const;
    void setMaxConTry(quint8 value);
    qint32 ConnectTimeout() const;
    void setConnectTimeout(qint16 seconds);
    QString AgentID() const;
    void setAgentID(const QString &agent);
    QString defAgent() const;
    int State() const; // 7 while the download's first connection is connected
    QString status() const;
    qint64 GetTotalSize() const;
    qint64 GetDoneSize() const;

    void StartDownload();
    int DownloadByURL(const QString &URlStr);
    void StopDownload();
    void PauseNow();
    void ResumeNow();
    void ResumeDownload(const QString &ConfFile);
    QString GetConfFileName();

    // The engine itself, for the host's tests and tools; the host drives the panel.
    DownloadEngine &engine();
    const DownloadEngine &engine() const;

    // ---- appearance (the panel's visual properties) ------------------------------------
    ColourValue BackColor() const;
    void setBackColor(ColourValue value);
    ColourValue ForeColor() const;
    void setForeColor(ColourValue value);
    ColourValue BorderColor() const;
    void setBorderColor(ColourValue value);
    ColourValue CaptionForeColor() const;
    void setCaptionForeColor(ColourValue value);
    ColourValue CaptionBackColor() const;
    void setCaptionBackColor(ColourValue value);
    ColourValue ProgressBorder() const;
    void setProgressBorder(ColourValue value);
    ColourValue ProgressFill() const;
    void setProgressFill(ColourValue value);
    ColourValue ProgressBack() const;
    void setProgressBack(ColourValue value);
    quint8 ProgBar_ID() const;
    void setProgBar_ID(int style); // above 10: ignored
    QString Caption() const;
    void setCaption(const QString &caption);
    QFont Font() const;
    void setFont(const QFont &font);
    QFont CaptionFont() const;
    void setCaptionFont(const QFont &font);
    qint32 VisualState() const;
    void setVisualState(qint32 state);
    qint16 MinimumWidth() const { return 4230; }

    // Copies the look of another panel (colours, fonts, progress style), each through its
    // property so that each change has its side effects.
    void CloneLook(const Vortaq &AttribHolder);

    void ReadProperties(const PropertyBag &bag);
    void WriteProperties(PropertyBag &bag) const;

Q_SIGNALS:
    // The engine's twelve events, in their declared order; PartIndex is the split index + 1,
    // -1 the download as a whole.
    void RequestSent(qint16 PartIndex, const QString &RequestString);
    void ReplyCame(qint16 PartIndex, const QString &ReplyHeader);
    void DownloadComplete(qint16 PartIndex);
    void DownloadInComplete();
    void Aborted();
    void DataArrival(qint16 PartIndex, qint64 bytesTotal);
    void PartialInfoSaved(const QString &ConfigFile, bool bContext);
    void SlideDown();
    void SlideUP();
    void Timeout(qint16 PartIndex);
    void EncounteredError(qint16 PartIndex, qint32 ErrNum, const QString &ErrDescr);
    void Resize();
};
