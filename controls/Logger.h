#pragma once

#include "controls/FlatScrollBar.h"
#include "controls/LogBuffer.h"
#include "controls/LogPad.h"
#include "platform/UserPrompt.h"

#include <QFrame>
#include <QHash>
#include <QImage>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class PropertyBag;
template<class Owner> class PropertyTable;
class QAction;
class QLabel;
class QMenu;
class QWheelEvent;

// The log view: a scrolling list of categorised messages with coloured text, bullets and
// connector lines for wrapped messages, keyboard and mouse selection, a small pop-up menu and
// log files. The entries live in a LogBuffer; this class draws them on its surface `Pad`,
// inside the viewport `Frame1`, between the flat scroll bars `VS` and `HS`.
class Logger : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Logger)

public:
    explicit Logger(QWidget *parent = nullptr);
    ~Logger() override;

    // --- the buffer -------------------------------------------------------------------
    bool AddLog(const QString &strLog, int ColIndex, quint8 &fAttrib);
    bool AddLog(const QString &strLog, int ColIndex = 0, int fAttrib = 0);
    void ClearLogs();
    int GetCount() const { return m_buffer.GetCount(); }
    QString getLog(int index) const { return m_buffer.getLog(index); }
    int CurrentLogIndex() const { return m_buffer.CurrentLogIndex(); }
    QString CurrentLog() const { return m_buffer.CurrentLog(); }
    const LogBuffer &buffer() const { return m_buffer; }

    // A category outside 0..7 throws std::out_of_range.
    ColourValue LogColors(int StatCol) const { return m_buffer.LogColors(StatCol); }
    void setLogColors(int StatCol, ColourValue NewColor);
    QImage BulletImage(int logType) const;
    void setBulletImage(int logType, const QImage &New_BulletImage);

    bool UseBullet() const { return m_buffer.UseBullet(); }
    void setUseBullet(bool on);
    int MaxLogs() const { return m_buffer.MaxLogs(); }
    void setMaxLogs(int value);
    int WordWrapLength() const { return m_buffer.WordWrapLength(); }
    void setWordWrapLength(int value);

    // --- log files --------------------------------------------------------------------
    void SaveLogs();
    bool LoadLogs(const QString &FilePath, bool bAppend, bool bMasg);
    // Writes the whole buffer to `path`; true when the file was written.
    bool writeLogFile(const QString &path, const QString &header, bool message);
    // The save dialog: returns the chosen path, or an empty text when cancelled.
    void setSaveDialog(std::function<QString()> dialog) { m_saveDialog = std::move(dialog); }
    // Message boxes go here; null restores the default (a QMessageBox).
    void setPrompt(UserPrompt *prompt);
    UserPrompt &prompt() const { return *m_prompt; }

    // --- the view ---------------------------------------------------------------------
    int getMaxVisLines() const;
    double LineHeight() const { return m_lineHeight; }
    int SelectedLine() const { return m_buffer.SelectedLine(); }
    double PadWidth() const;
    void fitPadWidth(double width);
    // The controls' about box with the log view's icon marked, under the library's name.
    void About();

    QWidget *Frame1() const { return m_frame; }
    LogPad *Pad() const { return m_pad; }
    FlatScrollBar *VS() const { return m_vs; }
    FlatScrollBar *HS() const { return m_hs; }
    QLabel *Image1() const { return m_image; }
    QMenu *mnuOP() const { return m_menu; }
    QAction *mnuSaveLog() const { return m_mnuSaveLog; }
    QAction *mnuClearLog() const { return m_mnuClearLog; }
    QAction *mnuAbt() const { return m_mnuAbt; }

    // Counts what drawing passes printed, so tests can see that only visible lines are drawn.
    struct DrawStats
    {
        int passes = 0;
        int linesPrinted = 0;
        int linesShaped = 0; // laid out anew: a line drawn before in the same font is not
        int firstLine = 0;   // display line at the top of the last pass
    };
    DrawStats drawStats() const { return m_stats; }
    void resetDrawStats() { m_stats = {}; }

    // --- properties -------------------------------------------------------------------
    ColourValue BackColor() const;
    void setBackColor(ColourValue value);
    int BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(int value);
    int Appearance() const { return m_appearance; }
    void setAppearance(int value);
    bool Enabled() const { return isEnabled(); }
    void setEnabled(bool on);
    // Reading the font recomputes the visible lines and redraws, as hosts rely on.
    QFont Font();
    void setFont(const QFont &font);
    int ScrollBarStyle() const { return m_scrollBarStyle; }
    void setScrollBarStyle(int value);
    int LargeChange() const;
    void setLargeChange(int value);
    int SmallChange() const;
    void setSmallChange(int value);
    QString InfoToolTip() const;
    void setInfoToolTip(const QString &text);
    int TraceBorderWidth() const { return m_traceBorderWidth; }
    void setTraceBorderWidth(int value);
    QImage MouseIcon() const { return m_mouseIcon; }
    void setMouseIcon(const QImage &icon);
    int MousePointer() const { return m_mousePointer; }
    void setMousePointer(int value);
    QImage Picture() const { return m_picture; }
    void setPicture(const QImage &picture);
    int PictureStyle() const { return m_pictureStyle; }
    void setPictureStyle(int value);
    int TrackDrawMode() const { return m_track.drawMode; }
    void setTrackDrawMode(int value);
    int TrackFillStyle() const { return m_track.fillStyle; }
    void setTrackFillStyle(int value);
    ColourValue TrackFillColor() const { return m_track.fillColor; }
    void setTrackFillColor(ColourValue value);
    int TrackBorderStyle() const { return m_track.borderStyle; }
    void setTrackBorderStyle(int value);
    ColourValue CornerBackColor() const { return m_cornerBackColor; }
    void setCornerBackColor(ColourValue value);

    const TrackShape &track() const { return m_track; }
    void setImage();

    void ReadProperties(const PropertyBag &bag);
    void WriteProperties(PropertyBag &bag) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // In this order; Click to MouseUp are passed on before the control's own handling.
    void Click();
    void DblClick();
    void KeyDown(int KeyCode, int Shift);
    void KeyPress(int KeyAscii);
    void KeyUp(int KeyCode, int Shift);
    void MouseDown(int Button, int Shift, double X, double Y);
    void MouseMove(int Button, int Shift, double X, double Y);
    void MouseUp(int Button, int Shift, double X, double Y);
    void Scroll(int ScrollMode);
    // Connect directly: the handler sets bClearLogs before AddLog goes on.
    void BufferFull(bool &bClearLogs);
    void PropertyChanged(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // A display line a drawing pass shows: line 1 of an entry, or one of its wrapped
    // continuations; width is its text's, in twips, once measured.
    struct Piece
    {
        const LogEntry *entry = nullptr;
        int line = 1;
        QString text;
        ShapedText shaped;
    };

    static const PropertyTable<Logger> &storedProperties();
    void drawLogs();
    void drawPass();
    QList<Piece> visiblePieces(const LineInfo &start) const;
    QFont entryFont(const LogEntry &entry) const;
    void scheduleDraw();
    void updateTrack();
    void layoutPieces();
    void measureLineHeight();
    void setPadWidth(double width);
    void placeTrack();
    void resetView();
    void rangeAfterAddition();
    void paintBackground();
    void bakeBackground();
    void tilePicture();
    void vsChanged(int value);
    void hsChanged(int value);
    void keyDown(int keyCode);
    void wheel(const QWheelEvent &event);
    void page(int direction);
    void mouseDown(Qt::MouseButton button, double y);
    void cornerClicked();
    void showMenu(const QPoint &globalPos);
    void saveCommand();
    void applyFrame();
    void applyScrollBarStyle();
    void applyCursor();
    void applyBackgrounds(ColourValue viewport, ColourValue corner);
    void setMinimumFromBars();
    void setScrollSilently(FlatScrollBar *bar, int maximum, int value);
    void changed(const QString &name) { Q_EMIT PropertyChanged(name); }

    LogBuffer m_buffer;
    std::array<QImage, LogBuffer::CategoryCount> m_bullets;

    QWidget *m_frame = nullptr;
    LogPad *m_pad = nullptr;
    FlatScrollBar *m_vs = nullptr;
    FlatScrollBar *m_hs = nullptr;
    QLabel *m_image = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_mnuSaveLog = nullptr;
    QAction *m_mnuClearLog = nullptr;
    QAction *m_mnuAbt = nullptr;

    std::unique_ptr<UserPrompt> m_ownPrompt;
    UserPrompt *m_prompt = nullptr;
    std::function<QString()> m_saveDialog;

    QFont m_font; // the surface's font without an entry's style bits
    double m_lineHeight = 0.0;
    int m_visLines = 0;
    bool m_suppress = false;
    bool m_padFocused = false; // the surface's "1"/"0" tag
    bool m_drawPending = false;
    bool m_afterDblClick = false;
    bool m_drawing = false;
    int m_wheelEighths = 0; // of a wheel turn not yet scrolled
    static constexpr int WheelNotch = 120;
    static constexpr int WheelLines = 3;
    DrawStats m_stats;
    // The lines the last pass drew, shaped, by their text: the next pass shapes only new ones.
    QHash<QString, ShapedText> m_shaped;

    TrackShape m_track;
    ColourValue m_trackColor = 12582912; // border colour of the highlight (dark blue)
    ColourValue m_cornerBackColor = Colour::system(Colour::WindowBackground);
    int m_borderStyle = 0;
    int m_appearance = 1;
    int m_scrollBarStyle = 1;
    int m_traceBorderWidth = 1;
    QImage m_mouseIcon;
    int m_mousePointer = 0;
    QImage m_picture;
    int m_pictureStyle = 0;
    std::optional<QImage> m_pictureHolder; // the picture at its natural size, for tiling
};
