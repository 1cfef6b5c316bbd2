#pragma once

#include "engine/DownloadEngine.h"
#include "panel/PanelLayout.h"
#include "platform/Colour.h"
#include "platform/DrawSurface.h"

#include <QElapsedTimer>
#include <QFont>
#include <QList>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class ActiveLabel;
class Clock;
class QAction;
class QLabel;
class QMenu;
class PropertyBag;
class UserPrompt;
template<class Owner> class PropertyTable;

// One download as the main window sees it: a DownloadEngine joined to the panel that shows
// it. The host talks to this class only; the engine's events reach it as the signals below,
// in their declared order, raised synchronously (a handler runs to its end before the
// engine goes on, and may call back into the panel). Geometry is in twips.
//
// A click anywhere on the panel (its children included) gives the panel itself the input
// focus, so a host watching QEvent::FocusIn on the panel learns that the user selected it.
//
// The panel draws its frame, bars and indicators into a surface that keeps what is drawn, in
// twips; paintEvent only copies it. What the engine reports from the network changes state
// at once but reaches the screen in coalesced redraws, at most a few a second, never one per
// chunk of data.
class Vortaq : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Vortaq)

public:
    // prompt is not owned; null stands for one that says nothing and answers No. clock is
    // the engine's time (not owned, outlives the panel); null is the system clock.
    explicit Vortaq(UserPrompt *prompt = nullptr, QWidget *parent = nullptr,
                    Clock *clock = nullptr);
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
    // The window's "&User" and "&Password" boxes ("anonymous" is nobody): sent as Basic
    // authentication to the server of the URL started, kept in memory only.
    void setCredentials(const QString &user, const QString &password);
    QString AgentID() const;
    void setAgentID(const QString &agent);
    QString defAgent() const;
    // All of the engine's settings in one value, and taken in one call (each value the engine
    // refuses is told and kept; false when one was).
    DownloadSettings Settings() const;
    bool ApplySettings(const DownloadSettings &settings);
    // The download's own speed limit, bytes a second (0: none); it holds at once, also while
    // the download runs. The pop-up menu's "Speed &limit..." asks for it.
    qint64 SpeedLimitRate() const;
    void setSpeedLimitRate(qint64 bytesPerSecond);
    void AskSpeedLimit();
    int State() const; // 7 while the download's first connection is connected
    // True while any split is connecting, connected or about to try again, or the end of the
    // download (the join) is under way.
    bool IsActive() const;
    QString status() const;
    qint64 GetTotalSize() const;
    qint64 GetDoneSize() const;

    // A collapsed panel opens when a download starts or resumes in it.
    void StartDownload();
    int DownloadByURL(const QString &URlStr);
    // A link a browser handed over, with what the browser gave it (DownloadEngine::DownloadLink).
    int DownloadLink(const QString &url, const HttpRequest::LinkHeaders &headers,
                     const QString &suggestedName);
    void StopDownload();
    // Stops without asking, the session saved: for a host that has asked already.
    void DropDownload();
    void PauseNow();
    void ResumeNow();
    void ResumeDownload(const QString &ConfFile);
    QString GetConfFileName();
    // The session file of the download under way; empty while idle.
    QString RunningSession() const;
    // Why the last download ended incomplete, and whether nothing can change it.
    QString EndReason() const;
    bool EndedForGood() const;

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
    // The caption bar shows this many blanks before the caption: room for the status icon.
    static constexpr qsizetype CaptionIndent = 6;

    // Copies the look of another panel (colours, fonts, progress style), each through its
    // property so that each change has its side effects.
    void CloneLook(const Vortaq &AttribHolder);

    void ReadProperties(const PropertyBag &bag);
    void WriteProperties(PropertyBag &bag) const;

    // ---- more of the panel's visual properties -------------------------------------------
    qint16 Appearance() const { return m_appearance; } // 0 flat, 1 three-dimensional
    void setAppearance(qint16 value);
    qint16 BackStyle() const { return m_backStyle; } // 0 transparent, 1 opaque
    void setBackStyle(qint16 value);
    qint16 BorderStyle() const { return m_borderStyle; } // 0 none, 1 a one-pixel outline
    void setBorderStyle(qint16 value);
    bool Enabled() const { return isEnabled(); }
    void setEnabled(bool on);

    // The state of a panel newly made: the host's font, the engine's defaults, its own name
    // (objectName, else "Vortaq") as caption and the default frame and bar colours.
    void InitProperties();
    // Shows the controls' about box, modal, without an owner; returns at once.
    void About();

    // ---- the context menu ----------------------------------------------------------------
    // "&Pause" toggles with "Resume": it pauses or resumes the download in place.
    QString PauseCaption() const { return m_pauseCaption; }
    void MenuPause();
    // Saves the session file and says so; "No Url specified.." without an address.
    void MenuSaveConfiguration();

    // ---- layout and visual states ------------------------------------------------------
    void LayoutPanel();
    void DrawFrame();
    void ApplyFont();
    void ApplyBackColor();
    void ApplyForeColor();
    void ApplyCaptionFont();
    void CollapsePanel();
    void ExpandPanel();
    void ApplyVisualState();

    // ---- bars, indicators and meter texts ----------------------------------------------
    // Recomputes split PartIndex's percent from the engine's table, redraws its bar and
    // rewrites its meter (the speed shown is the last full second's).
    void UpdateSplitMeter(int PartIndex, bool bFull);
    void DrawProgress(qint16 PartIndex, bool bFull);
    void DrawAllProgress(bool bFull);
    void LoadProgressTexture();
    void DrawSplitIndicator(int PartIndex);
    void DrawIndicator(double x, double y, double r, bool connected);
    void ApplyLabelFormats();
    void ShowDoneText();

    // ---- the children, for the host's tests and the gallery ----------------------------
    QLabel *lblCAP() const { return m_lblCAP; }
    QLabel *ImgA(int index) const; // 0 idle, 1 and 2 the activity frames
    QLabel *ImgUP() const { return m_imgUP; }
    QLabel *ImgDN() const { return m_imgDN; }
    ActiveLabel *lblURL() const { return m_lblURL; }
    ActiveLabel *lblFile() const { return m_lblFile; }
    ActiveLabel *lblLocal() const { return m_lblLocal; }
    ActiveLabel *lblStat() const { return m_lblStat; }
    int meterRowCount() const { return int(m_rows.size()); }
    QLabel *lblMeter(int index) const; // null for a row that does not exist
    QString meterTag(int index) const;
    // What a meter row shows, its newest text included even before it reaches the screen.
    QString meterText(int index) const;
    // What the status line shows, likewise.
    QString statusText() const;
    QMenu *mmb() const { return m_mmb; }
    QString captionTag() const { return m_captionTag; }

    const DrawSurface &surface() const { return m_surface; }
    // Where the parts were placed by the last layout pass, in twips.
    const PanelLayout::Geometry &layoutTwips() const { return m_geometry; }

    // ---- screen updates ----------------------------------------------------------------
    // Whether a change waits for the next coalesced redraw, and how many redraws there were.
    bool updatePending() const { return m_flushTimer.isActive(); }
    void flushUpdates();
    quint64 redrawCount() const { return m_redraws; }
    // The least time between two redraws that engine reports cause.
    static constexpr int RedrawGapMs = 200;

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
    // The sum the file is checked against, and the verdict (DownloadEngine::ChecksumNote).
    void ChecksumNote(bool failed, const QString &text);
    // After the twelve: something the user should read in the log that is no failure.
    void Notice(qint16 PartIndex, const QString &Text);

    // Raised by every assignment of a visual property, so that the host can store it.
    void PropertyChanged(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class View;
    friend class View;

    struct MeterRow
    {
        QLabel *label = nullptr; // null once the engine removed the row
        QString tag = QStringLiteral("?? MB");
        ColourValue back = 16732240;
        ColourValue fore = 16777215;
        QString pendingText; // shown at the next redraw when textPending
        bool textPending = false;
    };

    // What the engine's view calls do.
    void showStatus(int index, const QString &text);
    void showPacketStatus(qint64 count);
    void setLine(ActiveLabel *label, const QString &caption);
    void addMeterRow(int index);
    void removeMeterRow(int index);
    void setPlannedSize(int index, const QString &tag);
    EngineView::SplitMeter updateSplitMeter(int index, bool full, const SplitRecord &split,
                                            bool connected, float rate);
    void drawSplitIndicator(int index, bool connected);
    void showDoneText(qint64 doneSize, qint64 totalSize);
    void showIdleIcon(bool visible);
    void showActivityFrames(bool frame1, bool frame2);

    void openWhenRunning();
    void createChildren();
    QLabel *newMeterLabel();
    void applyCaptionColours();
    void applyRowColours(const MeterRow &row);
    static const PropertyTable<Vortaq> &storedProperties();
    void setRowText(int index, const QString &text);
    void placeChildren();
    void drawBar(int index, bool full, float percent);
    void redrawMeters();
    float storedPercent(int index) const;
    int splitCount() const;
    bool isOpen() const { return m_visualState == 0; }
    double twipWidth() const { return width() * double(Twips::PerPixel); }
    double twipHeight() const { return height() * double(Twips::PerPixel); }
    // Filled box whose far edges are not painted: (0, 0)-(45, H) is three pixels wide.
    void fillBox(double x1, double y1, double x2, double y2, ColourValue colour);
    void surfaceChanged(const QRect &pixels);
    void scheduleUpdate();
    void popupMenu(const QPoint &globalPos);
    void changed(const QString &name) { Q_EMIT PropertyChanged(name); }

    SilentPrompt m_silentPrompt;
    UserPrompt *m_prompt;
    QString m_pauseCaption = QStringLiteral("&Pause");
    std::unique_ptr<View> m_view;
    std::unique_ptr<DownloadEngine> m_engine;
    DrawSurface m_surface;

    QLabel *m_lblCAP = nullptr;
    std::array<QLabel *, 3> m_imgA{};
    QLabel *m_imgUP = nullptr;
    QLabel *m_imgDN = nullptr;
    ActiveLabel *m_lblURL = nullptr;
    ActiveLabel *m_lblFile = nullptr;
    ActiveLabel *m_lblLocal = nullptr;
    ActiveLabel *m_lblStat = nullptr;
    QList<MeterRow> m_rows;
    QMenu *m_mmb = nullptr;
    QAction *m_actPause = nullptr;

    // Visual properties that live in the panel itself.
    ColourValue m_borderColor = 16711680;
    ColourValue m_progressBorder = 16744576;
    ColourValue m_progressFill = 16761087;
    ColourValue m_progressBack = 16732240;
    ColourValue m_captionFore = 16777152;
    ColourValue m_captionBack = 12582912;
    quint8 m_progBarID = 0;
    qint32 m_visualState = 0;
    qint16 m_appearance = 1;
    qint16 m_backStyle = 1;
    qint16 m_borderStyle = 1;
    QFont m_captionFont;
    QString m_captionTag;       // the caption without its six blanks, as last stored
    double m_lineHeight = 0;    // information lines and meter rows, twips
    double m_captionHeight = 0; // twips
    double m_meterWidth = 0;    // twips
    PanelLayout::Geometry m_geometry;
    bool m_inLayout = false;

    // Coalesced screen updates.
    QTimer m_flushTimer;
    QElapsedTimer m_sinceFlush;
    QRegion m_dirty;
    QList<ActiveLabel *> m_dirtyLines;
    QString m_pendingToolTip;
    qint64 m_pendingPacket = -1; // the status line is to tell of this packet at the redraw
    bool m_toolTipPending = false;
    std::array<std::optional<bool>, 3> m_pendingIcons;
    QLabel *m_pressed = nullptr; // the arrow button a left press went to
    quint64 m_redraws = 0;
};
