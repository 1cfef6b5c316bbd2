#include "controls/Logger.h"
#include "controls/InputCodes.h"

#include "controls/FlatScrollBar.h"
#include "controls/LogBullets.h"
#include "controls/LogFile.h"
#include "controls/MessageBoxPrompt.h"
#include "controls/frmAbt.h"
#include "platform/DisplayText.h"
#include "platform/TextNumber.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QSaveFile>
#include <QScrollBar>
#include <QTimer>
#include <cmath>
#include <stdexcept>

namespace {

const QString GenericHeader = QStringLiteral("Generic Test");
const QString LoggerTitle = QStringLiteral("Logger");
const QString LineSample = QStringLiteral("dk7umxz");
constexpr double HorizontalStep = 150.0; // twips per step of the horizontal bar

int rounded(double value)
{
    return int(TextNumber::roundHalfEven(value));
}

Qt::CursorShape cursorShape(int pointer)
{
    switch (pointer) {
    case 2:
        return Qt::CrossCursor;
    case 3:
        return Qt::IBeamCursor;
    case 5:
    case 15:
        return Qt::SizeAllCursor;
    case 6:
        return Qt::SizeBDiagCursor;
    case 7:
        return Qt::SizeVerCursor;
    case 8:
        return Qt::SizeFDiagCursor;
    case 9:
        return Qt::SizeHorCursor;
    case 10:
        return Qt::UpArrowCursor;
    case 11:
        return Qt::WaitCursor;
    case 12:
        return Qt::ForbiddenCursor;
    case 13:
        return Qt::BusyCursor;
    case 14:
        return Qt::WhatsThisCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

Logger::Logger(QWidget *parent)
    : QFrame(parent), m_ownPrompt(std::make_unique<MessageBoxPrompt>(this)),
      m_prompt(m_ownPrompt.get())
{
    m_frame = new QWidget(this);
    m_frame->setObjectName(QStringLiteral("Frame1"));
    m_frame->setAutoFillBackground(true);
    m_pad = new LogPad(m_frame);
    m_pad->setObjectName(QStringLiteral("Pad"));
    m_pad->setMouseTracking(true);
    m_vs = new FlatScrollBar(Qt::Vertical, this);
    m_vs->setObjectName(QStringLiteral("VS"));
    m_hs = new FlatScrollBar(Qt::Horizontal, this);
    m_hs->setObjectName(QStringLiteral("HS"));
    for (FlatScrollBar *bar : {m_vs, m_hs}) {
        bar->setFocusPolicy(Qt::NoFocus);
        bar->setRange(0, 0);
        bar->setSingleStep(1);
        bar->setPageStep(1);
    }
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setPixmap(QPixmap::fromImage(LogBullets::corner()));

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("mnuOP"));
    m_mnuSaveLog = m_menu->addAction(QStringLiteral("&Save Log .."));
    m_mnuClearLog = m_menu->addAction(QStringLiteral("&Clear Logs"));
    m_menu->addSeparator();
    m_mnuAbt = m_menu->addAction(QStringLiteral("&About"));
    m_menu->setDefaultAction(m_mnuAbt);
    connect(m_mnuSaveLog, &QAction::triggered, this, &Logger::saveCommand);
    connect(m_mnuClearLog, &QAction::triggered, this, &Logger::ClearLogs);
    connect(m_mnuAbt, &QAction::triggered, this, &Logger::About);

    connect(m_vs, &QScrollBar::valueChanged, this, &Logger::vsChanged);
    connect(m_vs, &QScrollBar::sliderMoved, this, [this] { Q_EMIT Scroll(0); });
    connect(m_hs, &QScrollBar::valueChanged, this, &Logger::hsChanged);
    connect(m_hs, &QScrollBar::sliderMoved, this, [this] { Q_EMIT Scroll(1); });

    m_buffer.onBufferFull = [this](bool &clear) {
        Q_EMIT BufferFull(clear);
    };
    m_buffer.onCleared = [this] {
        resetView();
    };
    for (int i = 0; i < LogBuffer::CategoryCount; ++i)
        m_bullets[size_t(i)] = LogBullets::forCategory(i);

    // A newly placed control: window background, dark blue highlight border.
    m_font = QWidget::font();
    DrawSurface &surface = m_pad->surface();
    surface.setFont(m_font);
    surface.setBackColor(m_cornerBackColor);
    surface.setDrawWidth(m_traceBorderWidth);
    m_track.borderColor = m_trackColor;
    applyBackgrounds(surface.BackColor(), m_cornerBackColor);
    applyFrame();
    applyScrollBarStyle();
    setImage();
    measureLineHeight();

    m_pad->installEventFilter(this);
    m_image->installEventFilter(this);
}

Logger::~Logger()
{
    m_pictureHolder.reset();
}

QSize Logger::sizeHint() const
{
    return QSize(400, 200);
}

// ---------------------------------------------------------------------------------------
// The buffer

bool Logger::AddLog(const QString &strLog, int ColIndex, quint8 &fAttrib)
{
    if (!m_buffer.AddLog(strLog, ColIndex, fAttrib))
        return false;
    rangeAfterAddition();
    if (!m_buffer.drawingSuspended())
        scheduleDraw();
    updateTrack();
    return true;
}

bool Logger::AddLog(const QString &strLog, int ColIndex, int fAttrib)
{
    quint8 style = quint8(std::clamp(fAttrib, 0, 255));
    return AddLog(strLog, ColIndex, style);
}

void Logger::ClearLogs()
{
    m_buffer.ClearLogs(); // resets the view through onCleared
}

void Logger::resetView()
{
    m_drawPending = false;
    m_track.top = 0;
    setScrollSilently(m_vs, 0, 0);
    setScrollSilently(m_hs, 0, 0);
    m_pad->move(0, 0);
    setPadWidth(m_frame->width() * double(Twips::PerPixel));
    paintBackground();
    m_pad->update();
}

void Logger::setLogColors(int StatCol, ColourValue NewColor)
{
    m_buffer.setLogColors(StatCol, NewColor);
    drawLogs();
}

QImage Logger::BulletImage(int logType) const
{
    if (logType < 0 || logType >= LogBuffer::CategoryCount)
        throw std::out_of_range("log category out of range");
    return m_bullets[size_t(logType)];
}

void Logger::setBulletImage(int logType, const QImage &New_BulletImage)
{
    if (logType < 0 || logType >= LogBuffer::CategoryCount)
        throw std::out_of_range("log category out of range");
    m_bullets[size_t(logType)] = New_BulletImage;
}

void Logger::setUseBullet(bool on)
{
    m_buffer.setUseBullet(on); // shows at the next redraw
    changed(QStringLiteral("UseBullet"));
}

void Logger::setMaxLogs(int value)
{
    if (m_buffer.setMaxLogs(value))
        changed(QStringLiteral("MaxLogs"));
}

void Logger::setWordWrapLength(int value)
{
    if (!m_buffer.setWordWrapLength(value))
        return;
    drawLogs();
    changed(QStringLiteral("WordWrapLength"));
}

// ---------------------------------------------------------------------------------------
// Drawing

void Logger::scheduleDraw()
{
    if (m_drawPending)
        return;
    m_drawPending = true;
    // Queued on purpose: entries arriving in a burst cost one drawing pass, not one each.
    QTimer::singleShot(0, this, [this] {
        if (m_drawPending)
            drawLogs();
    });
}

void Logger::drawLogs()
{
    m_drawPending = false;
    if (m_drawing)
        return;
    m_drawing = true;
    drawPass();
    m_pad->surface().setFont(m_font);
    m_drawing = false;
    m_pad->update();
}

QFont Logger::entryFont(const LogEntry &entry) const
{
    QFont font = m_font;
    font.setBold(entry.style & 1);
    font.setItalic(entry.style & 2);
    font.setUnderline(entry.style & 4);
    font.setStrikeOut(entry.style & 16);
    return font;
}

QList<Logger::Piece> Logger::visiblePieces(const LineInfo &start) const
{
    QList<Piece> pieces;
    const int wrap = m_buffer.WordWrapLength();
    // The lines that fill the view, and one more that may show in part.
    const int most = m_visLines + 2;
    for (int i = start.entry; i <= m_buffer.GetCount() && pieces.size() < most; ++i) {
        const LogEntry &entry = m_buffer.entry(i);
        const bool resumeInside = i == start.entry && start.lineInEntry >= 2;
        if (!resumeInside)
            pieces.append(
                {&entry, 1, entry.lineCount == 1 ? entry.text : entry.text.left(wrap), {}});
        for (int j = resumeInside ? start.lineInEntry : 2;
             j <= entry.lineCount && pieces.size() < most; ++j)
            pieces.append({&entry, j, entry.text.mid(qsizetype(j - 1) * wrap, wrap), {}});
    }
    return pieces;
}

// The visible lines are measured before anything is drawn: the widest of them widens the
// surface once (which blanks it), and each line is then drawn with the width it has.
void Logger::drawPass()
{
    ++m_stats.passes;
    DrawSurface &s = m_pad->surface();
    const int first = m_vs->value() + 1;
    m_stats.firstLine = first;
    const LineInfo start = m_buffer.GetLineInfo(first);
    QList<Piece> pieces = start.entry < 1 ? QList<Piece>() : visiblePieces(start);

    const double h = m_lineHeight;
    const bool bullets = m_buffer.UseBullet();
    double widest = 0;
    const LogEntry *fontOf = nullptr;
    QHash<QString, ShapedText> shaped;
    for (Piece &piece : pieces) {
        if (std::exchange(fontOf, piece.entry) != piece.entry)
            s.setFont(entryFont(*piece.entry));
        const auto known = m_shaped.constFind(piece.text);
        if (known != m_shaped.cend() && known->font() == s.font()) {
            piece.shaped = *known;
        } else {
            piece.shaped = s.Shape(piece.text);
            ++m_stats.linesShaped;
        }
        shaped.insert(piece.text, piece.shaped);
        // The first line of an entry starts after its bullet, the next ones after their rule.
        widest = std::max(widest, piece.shaped.width() + (piece.line == 1 && bullets ? 2 * h : h));
    }
    m_shaped = std::move(shaped);
    fitPadWidth(widest);

    s.setCurrentX(0);
    s.setCurrentY(0);
    paintBackground();
    const LogEntry *current = nullptr;
    ColourValue colour = 0;
    for (const Piece &piece : pieces) {
        const LogEntry &entry = *piece.entry;
        if (std::exchange(current, &entry) != &entry) {
            colour = m_buffer.LogColors(entry.category);
            s.setForeColor(colour);
            s.setFont(entryFont(entry));
        }
        double y;
        if (piece.line == 1) {
            y = s.CurrentY();
            if (bullets) {
                const QImage &bullet = m_bullets[entry.category];
                if (!bullet.isNull())
                    s.PaintPicture(bullet, 15, y + 15, h - 30, h - 30);
                s.setCurrentX(h + 30);
            } else {
                s.setCurrentX(15);
            }
        } else {
            y = std::round(s.CurrentY());
            const double x0 = bullets ? h / 2 - 15 : 45;
            const double x1 = bullets ? h + 30 : 180;
            const double mid = y + h / 2 - 15;
            s.setDrawWidth(m_traceBorderWidth);
            s.Line(x0, y - 15, x0, piece.line < entry.lineCount ? y + h - 15 : mid, colour);
            s.Line(x0, mid, x1, mid, colour);
            s.setCurrentX(bullets ? h + 60 : 195);
            s.setCurrentY(y);
        }
        s.Print(piece.shaped);
        s.setCurrentX(0);
        s.setCurrentY(y + h);
        ++m_stats.linesPrinted;
    }
}

double Logger::PadWidth() const
{
    return m_pad->widthTwips();
}

void Logger::fitPadWidth(double width)
{
    if (PadWidth() >= width)
        return;
    setPadWidth(width + 100);
    const double viewport = m_frame->width() * double(Twips::PerPixel);
    m_hs->setMaximum(std::max(0, rounded((PadWidth() - viewport) / HorizontalStep)));
}

void Logger::setPadWidth(double width)
{
    m_pad->setSizeTwips(width, m_frame->height() * double(Twips::PerPixel));
    placeTrack();
}

void Logger::placeTrack()
{
    m_track.left = -15;
    m_track.height = m_lineHeight;
    m_track.width = PadWidth() + 60;
    updateTrack();
}

void Logger::updateTrack()
{
    const int selected = m_buffer.SelectedLine();
    const int position = m_vs->value();
    if (position < selected && selected <= position + m_visLines + 1) {
        m_track.top = (selected - position - 1) * m_lineHeight;
        if (m_padFocused)
            m_track.visible = true;
    } else {
        m_track.visible = false;
    }
    m_pad->setShape(m_track);
}

int Logger::getMaxVisLines() const
{
    if (m_lineHeight <= 0)
        return 0;
    const int h = rounded(m_lineHeight);
    if (h < 1)
        return 0;
    return rounded(m_pad->heightTwips()) / h;
}

void Logger::measureLineHeight()
{
    m_pad->surface().setFont(m_font);
    m_lineHeight = m_pad->surface().TextHeight(LineSample);
    m_track.height = m_lineHeight;
}

void Logger::rangeAfterAddition()
{
    const int total = m_buffer.TotalLines();
    if (total < m_visLines)
        return;
    m_suppress = true;
    const int maximum = total - m_visLines + 1;
    m_vs->setMaximum(maximum);
    if (maximum >= 2)
        m_vs->setValue(maximum - 1);
    m_suppress = false;
}

void Logger::setScrollSilently(FlatScrollBar *bar, int maximum, int value)
{
    const bool old = m_suppress;
    m_suppress = true;
    bar->setMaximum(maximum);
    bar->setValue(value);
    m_suppress = old;
}

void Logger::vsChanged(int)
{
    if (m_suppress)
        return;
    drawLogs();
    updateTrack();
}

void Logger::hsChanged(int value)
{
    if (m_suppress)
        return;
    m_pad->move(Twips::toPixels(-HorizontalStep * value), 0);
}

void Logger::paintBackground()
{
    DrawSurface &s = m_pad->surface();
    if (m_picture.isNull()) {
        s.setPicture(QImage());
        s.Cls();
        return;
    }
    switch (m_pictureStyle) {
    case 0:
        s.setPicture(m_picture);
        s.Cls();
        break;
    case 1:
    case 3: // stretched at every redraw, as the resize bakes it
        s.PaintPicture(m_picture, 1, 1, PadWidth(), m_pad->heightTwips());
        break;
    default:
        tilePicture();
        break;
    }
}

void Logger::tilePicture()
{
    const QImage &picture = m_pictureHolder ? *m_pictureHolder : m_picture;
    const double w = picture.width() * double(Twips::PerPixel);
    const double v = picture.height() * double(Twips::PerPixel);
    if (w <= 0 || v <= 0)
        return;
    DrawSurface &s = m_pad->surface();
    const int across = rounded(PadWidth() / w) + 1;
    const int down = rounded(m_pad->heightTwips() / v) + 1;
    for (int i = 0; i <= across; ++i) {
        for (int j = 0; j <= down; ++j)
            s.PaintPicture(picture, i * w, j * v);
    }
}

void Logger::bakeBackground()
{
    if (m_picture.isNull() || (m_pictureStyle != 3 && m_pictureStyle != 4))
        return;
    DrawSurface &s = m_pad->surface();
    if (m_pictureStyle == 3)
        s.PaintPicture(m_picture, 1, 1, PadWidth(), m_pad->heightTwips());
    else
        tilePicture();
    s.setPicture(s.image().copy());
}

void Logger::setImage()
{
    if (!m_pictureHolder)
        m_pictureHolder.emplace();
}

void Logger::paintEvent(QPaintEvent *event)
{
    // The control's own background shows only around the corner picture.
    QPainter painter(this);
    painter.fillRect(contentsRect(), m_pad->surface().resolve(m_cornerBackColor));
    painter.end();
    QFrame::paintEvent(event);
}

// ---------------------------------------------------------------------------------------
// Layout

void Logger::setMinimumFromBars()
{
    const int frame = 2 * frameWidth();
    setMinimumSize(3 * m_vs->sizeHint().width() + frame, 2 * m_hs->sizeHint().height() + frame);
}

void Logger::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    layoutPieces();
}

void Logger::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    applyBackgrounds(m_pad->surface().BackColor(), m_cornerBackColor);
    measureLineHeight();
    layoutPieces();
}

void Logger::layoutPieces()
{
    m_suppress = true;
    const QRect inner = contentsRect();
    const int vsWidth = m_vs->sizeHint().width();
    const int hsHeight = m_hs->sizeHint().height();
    if (inner.height() < 2 * hsHeight || inner.width() < 3 * vsWidth) {
        const int frame = 2 * frameWidth();
        resize(std::max(width(), 3 * vsWidth + frame), std::max(height(), 2 * hsHeight + frame));
        if (contentsRect().height() < 2 * hsHeight || contentsRect().width() < 3 * vsWidth) {
            m_suppress = false;
            return; // the grown size has not arrived (hidden control); laid out when it does
        }
    }
    const QRect area = contentsRect();
    const int hsWidth = area.width() - vsWidth;
    const int vsHeight = area.height() - hsHeight;
    m_hs->setGeometry(area.left(), area.top() + vsHeight, hsWidth, hsHeight);
    m_hs->setValue(0);
    m_vs->setGeometry(area.left() + hsWidth, area.top(), vsWidth, vsHeight);
    m_vs->setValue(0);
    m_frame->setGeometry(area.left(), area.top(), hsWidth, vsHeight);
    m_pad->move(0, 0);
    setPadWidth(hsWidth * double(Twips::PerPixel));
    m_image->setGeometry(area.left() + hsWidth, area.top() + vsHeight, vsWidth, hsHeight);
    m_visLines = getMaxVisLines();
    m_hs->setMaximum(0);
    m_suppress = false;

    const int total = m_buffer.TotalLines();
    m_vs->setMaximum(total < m_visLines ? 0 : total - m_visLines + 1);
    bakeBackground();
    drawLogs();
    if (m_vs->maximum() >= 1)
        m_vs->setValue(m_vs->maximum() - 1);
}

void Logger::applyFrame()
{
    if (m_borderStyle == 0)
        setFrameStyle(QFrame::NoFrame);
    else if (m_appearance == 0)
        setFrameStyle(QFrame::Box | QFrame::Plain);
    else
        setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setLineWidth(1);
    setMinimumFromBars();
    if (isVisible())
        layoutPieces();
}

void Logger::applyScrollBarStyle()
{
    m_vs->setFlatStyle(m_scrollBarStyle);
    m_hs->setFlatStyle(m_vs->flatStyle());
    setMinimumFromBars();
}

void Logger::applyBackgrounds(ColourValue viewport, ColourValue corner)
{
    QPalette palette = m_frame->palette();
    palette.setColor(QPalette::Window, m_pad->surface().resolve(viewport));
    m_frame->setPalette(palette);
    m_cornerBackColor = corner;
    update();
}

void Logger::applyCursor()
{
    if (m_mousePointer == 99 && !m_mouseIcon.isNull())
        m_pad->setCursor(QCursor(QPixmap::fromImage(m_mouseIcon)));
    else if (m_mousePointer == 0)
        m_pad->unsetCursor();
    else
        m_pad->setCursor(cursorShape(m_mousePointer));
}

// ---------------------------------------------------------------------------------------
// Keys, mouse and menu

bool Logger::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_image) {
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (m_image->rect().contains(mouse->position().toPoint()))
                cornerClicked();
            return true;
        }
        return false;
    }
    if (watched != m_pad)
        return QFrame::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Tab belongs to the window's focus chain; taking it here would trap the keyboard
        // user inside the log view.
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        const InputCodes::KeyArgs a = InputCodes::keyArgs(*key);
        Q_EMIT KeyDown(a.KeyCode, a.Shift);
        if (const auto ascii = InputCodes::keyAscii(*key))
            Q_EMIT KeyPress(*ascii);
        keyDown(a.KeyCode);
        return true;
    }
    case QEvent::KeyRelease: {
        if (const auto a = InputCodes::keyUpArgs(*static_cast<QKeyEvent *>(event)))
            Q_EMIT KeyUp(a->KeyCode, a->Shift);
        return true;
    }
    case QEvent::FocusIn:
        m_padFocused = true;
        m_track.visible = true;
        m_pad->setShape(m_track);
        return false;
    case QEvent::FocusOut:
        m_padFocused = false;
        m_track.visible = false;
        m_pad->setShape(m_track);
        return false;
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const InputCodes::MouseArgs a = InputCodes::mouseArgs(*mouse, {}, Twips::PerPixel);
        Q_EMIT MouseDown(a.Button, a.Shift, a.X, a.Y);
        mouseDown(mouse->button(), a.Y);
        return true;
    }
    case QEvent::MouseMove: {
        const InputCodes::MouseArgs a =
            InputCodes::mouseArgs(*static_cast<QMouseEvent *>(event), {}, Twips::PerPixel);
        Q_EMIT MouseMove(a.Button, a.Shift, a.X, a.Y);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const InputCodes::MouseArgs a = InputCodes::mouseArgs(*mouse, {}, Twips::PerPixel);
        Q_EMIT MouseUp(a.Button, a.Shift, a.X, a.Y);
        // The release that ends a double click raises no second Click.
        if (!m_afterDblClick && m_pad->rect().contains(mouse->position().toPoint()))
            Q_EMIT Click();
        m_afterDblClick = false;
        return true;
    }
    case QEvent::MouseButtonDblClick:
        m_afterDblClick = true;
        Q_EMIT DblClick();
        return true;
    case QEvent::Wheel:
        wheel(*static_cast<QWheelEvent *>(event));
        return true;
    default:
        return false;
    }
}

void Logger::wheel(const QWheelEvent &event)
{
    // Three lines a notch (120 eighths of a degree); a touchpad's small steps add up to one.
    m_wheelEighths += event.angleDelta().y();
    const int lines = m_wheelEighths / WheelNotch * WheelLines;
    m_wheelEighths %= WheelNotch;
    if (lines != 0)
        m_vs->setValue(qBound(0, m_vs->value() - lines, m_vs->maximum()));
}

void Logger::page(int direction)
{
    // A page is the lines in view; the selection moves with the page, so that the highlight
    // stays where the eye is.
    const int step = qMax(1, m_visLines) * direction;
    const int total = m_buffer.TotalLines();
    if (total < 1)
        return;
    m_vs->setValue(qBound(0, m_vs->value() + step, m_vs->maximum()));
    m_buffer.setSelectedLine(qBound(1, m_buffer.SelectedLine() + step, total));
    updateTrack();
}

void Logger::keyDown(int code)
{
    const int selected = m_buffer.SelectedLine();
    switch (code) {
    case 35: // End
        m_hs->setValue(m_hs->maximum());
        break;
    case 36: // Home
        m_hs->setValue(0);
        break;
    case 37: // Left
        if (m_hs->value() > 0)
            m_hs->setValue(m_hs->value() - 1);
        break;
    case 39: // Right
        if (m_hs->value() < m_hs->maximum())
            m_hs->setValue(m_hs->value() + 1);
        break;
    case 38: // Up
        if (selected < 2)
            break;
        if (selected == m_vs->value() + 1 && m_vs->value() > 0)
            m_vs->setValue(m_vs->value() - 1);
        m_buffer.setSelectedLine(selected - 1);
        updateTrack();
        break;
    case 33: // Page Up
        page(-1);
        break;
    case 34: // Page Down
        page(1);
        break;
    case 40: // Down
        if (selected >= m_buffer.TotalLines())
            break;
        if (selected == m_vs->value() + m_visLines && m_vs->value() < m_vs->maximum())
            m_vs->setValue(m_vs->value() + 1);
        m_buffer.setSelectedLine(selected + 1);
        updateTrack();
        break;
    default:
        break;
    }
}

void Logger::mouseDown(Qt::MouseButton button, double y)
{
    if (m_lineHeight == 0)
        return;
    if (button != Qt::LeftButton) {
        showMenu(QCursor::pos());
        return;
    }
    const int h = rounded(m_lineHeight);
    if (h < 1)
        return;
    const int at = rounded(y);
    const int line = m_vs->value() + at / h + (at % h > 30 ? 1 : 0);
    if (line <= m_buffer.TotalLines())
        m_buffer.setSelectedLine(line);
    updateTrack();
}

void Logger::cornerClicked()
{
    const bool any = m_buffer.GetCount() > 0;
    m_mnuSaveLog->setEnabled(any);
    m_mnuClearLog->setEnabled(any);
    showMenu(m_image->mapToGlobal(QPoint(0, 0)));
}

void Logger::showMenu(const QPoint &globalPos)
{
    m_menu->setDefaultAction(m_mnuAbt);
    m_menu->popup(globalPos);
}

void Logger::About()
{
    frmAbt::open(window(), 1, frmAbt::LibraryName());
}

// ---------------------------------------------------------------------------------------
// Log files

void Logger::setPrompt(UserPrompt *prompt)
{
    m_prompt = prompt ? prompt : m_ownPrompt.get();
}

void Logger::SaveLogs()
{
    if (m_buffer.GetCount() == 0) {
        m_prompt->notify(QStringLiteral("There are no logs to save!"), QStringLiteral("Log Empty"),
                         UserPrompt::Icon::Information);
        return;
    }
    saveCommand();
}

void Logger::saveCommand()
{
    QString path;
    if (m_saveDialog) {
        path = m_saveDialog();
    } else {
        path = QFileDialog::getSaveFileName(this, QString(), QString(),
                                            QStringLiteral("Log files(*.log);;All files(*.*)"));
    }
    if (path.isEmpty())
        return;
    writeLogFile(path, GenericHeader, true);
}

bool Logger::writeLogFile(const QString &path, const QString &header, bool message)
{
    const QByteArray out = LogFile::Text(m_buffer, header, DisplayText::generalDateTimeNow());

    // Written beside and renamed over, so a failed save never leaves half a log behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        // The user asked for this file: a save that did not happen must not pass unnoticed.
        if (message)
            m_prompt->notify(file.errorString(), LoggerTitle, UserPrompt::Icon::Error);
        file.cancelWriting();
        return false;
    }
    if (message) {
        m_prompt->notify(QStringLiteral("Log saved to file: ") + path, LoggerTitle,
                         UserPrompt::Icon::Information);
    }
    return true;
}

bool Logger::LoadLogs(const QString &FilePath, bool bAppend, bool bMasg)
{
    if (!bAppend)
        ClearLogs();

    QFile file(FilePath);
    m_buffer.setDrawingSuspended(true);
    QString failure;
    if (!file.open(QIODevice::ReadOnly)) {
        failure = file.errorString();
    } else {
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            failure = file.errorString();
        } else {
            const LogFile::Reading reading = LogFile::Read(bytes);
            for (const LogFile::Line &line : reading.lines)
                AddLog(line.text, line.category, line.style);
            failure = reading.failure;
        }
    }
    file.close();
    m_buffer.setDrawingSuspended(false);
    drawLogs();

    if (!failure.isEmpty()) {
        if (bMasg)
            m_prompt->notify(failure, LoggerTitle, UserPrompt::Icon::Error);
        return false;
    }
    if (bMasg) {
        m_prompt->notify(QStringLiteral("Log loaded from file: ") + FilePath, LoggerTitle,
                         UserPrompt::Icon::Information);
    }
    return true;
}
