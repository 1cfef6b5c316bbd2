/*
 * Draws a caption whose stretches can differ in colour and font style, and reports mouse and
 * keyboard input as signals. Property setters store a value, announce it and mostly redraw;
 * ParseFormatString turns the format string into runs, and drawPass prints the caption run by run
 * onto an off-screen surface. paintEvent copies that surface to the screen, drawing it afresh
 * first when AutoRedraw is off. The surface measures in twips, so widget pixels are converted at
 * the edges. A double-click can lay a read-only text box over part of the caption, which focus
 * changes take away again.
 */
#include "controls/ActiveLabel.h"
#include "controls/InputCodes.h"

#include "controls/AmbientFont.h"
#include "controls/MessageBoxPrompt.h"
#include "platform/PropertyBag.h"
#include "platform/PropertyTable.h"
#include "platform/TextNumber.h"

#include <QApplication>
#include <QBitmap>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {

const QString Text1Name = QStringLiteral("Text1");

double wholeTwips(double twips)
{
    return double(TextNumber::roundHalfEven(twips));
}

} // namespace

ActiveLabel::ActiveLabel(QWidget *parent) : SurfaceWidget(parent)
{
    surface().setFont(ambientFont(*this));
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    m_ownPrompt = std::make_unique<MessageBoxPrompt>(this);
    m_prompt = m_ownPrompt.get();
    // The cast fails under a plain QCoreApplication, which has no widget focus to follow; the
    // label then goes without the connection.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, &ActiveLabel::focusMoved);
}

ActiveLabel::~ActiveLabel() = default;

void ActiveLabel::setPrompt(UserPrompt *prompt)
{
    // A given prompt is only pointed to, not owned, so it must outlive the label or be replaced
    // first. Null brings back the label's own message box.
    m_prompt = prompt ? prompt : m_ownPrompt.get();
}

// ---- properties ------------------------------------------------------------------------

void ActiveLabel::setBackColor(ColourValue value)
{
    surface().setBackColor(value);
    Q_EMIT PropertyChanged(QStringLiteral("BackColor"));
    // The runs take their default colours from the label, so a new back colour means parsing the
    // format string again, not just redrawing.
    RenderCaption(true);
}

void ActiveLabel::setForeColor(ColourValue value)
{
    // A pass swaps the surface's text colour run by run; an assignment now would be undone.
    if (m_drawing)
        return;
    surface().setForeColor(value);
    Q_EMIT PropertyChanged(QStringLiteral("ForeColor"));
    RenderCaption(true);
}

void ActiveLabel::setEnabled(bool on)
{
    QWidget::setEnabled(on);
    Q_EMIT PropertyChanged(QStringLiteral("Enabled"));
}

void ActiveLabel::setFont(const QFont &font)
{
    // During a pass the font goes to the surface without a signal or a redraw. A pass with runs
    // ends by putting back the bold, italic, underline and strikeout it saved, so those four do
    // not survive from a font set meanwhile.
    surface().setFont(font);
    if (m_drawing)
        return;
    Q_EMIT PropertyChanged(QStringLiteral("Font"));
    RenderCaption(true);
    updateGeometry();
}

void ActiveLabel::setBackStyle(qint16 style)
{
    m_backStyle = style;
    // Transparent: what lies under the label shows through its back colour.
    setAttribute(Qt::WA_OpaquePaintEvent, style != 0);
    Q_EMIT PropertyChanged(QStringLiteral("BackStyle"));
    RenderCaption(false);
}

void ActiveLabel::setBorderStyle(qint16 style)
{
    m_borderStyle = style;
    Q_EMIT PropertyChanged(QStringLiteral("BorderStyle"));
    RenderCaption(false);
}

void ActiveLabel::Refresh()
{
    // A visible label repaints at once, and paintEvent redraws the caption if AutoRedraw is off. A
    // hidden one gets no paint event, so without AutoRedraw the surface is drawn directly; with
    // it, nothing needs doing.
    if (isVisible())
        repaint();
    else if (!m_autoRedraw)
        RenderCaption(false);
}

void ActiveLabel::setAppearance(qint16 appearance)
{
    m_appearance = appearance;
    Q_EMIT PropertyChanged(QStringLiteral("Appearance"));
}

void ActiveLabel::setAutoRedraw(bool on)
{
    m_autoRedraw = on;
    Q_EMIT PropertyChanged(QStringLiteral("AutoRedraw"));
}

void ActiveLabel::setPicture(const QImage &picture)
{
    surface().setPicture(picture);
    Q_EMIT PropertyChanged(QStringLiteral("Picture"));
    RenderCaption(false);
}

void ActiveLabel::setCaption(const QString &caption)
{
    m_caption = caption;
    Q_EMIT PropertyChanged(QStringLiteral("Caption"));
    // No new parse: runs hold lengths counted from the start of the caption, not its text, so the
    // present format simply applies to the new words.
    RenderCaption(false);
    updateGeometry();
}

void ActiveLabel::setFormatString(const QString &formatString)
{
    m_formatString = formatString;
    // Listeners are told before the parse, which then replaces m_formatString with the string the
    // parser hands back. The value during the signal can therefore differ from the one afterwards.
    Q_EMIT PropertyChanged(QStringLiteral("FormatString"));
    RenderCaption(true);
}

void ActiveLabel::setAlignment(qint16 alignment)
{
    m_alignment = alignment;
    Q_EMIT PropertyChanged(QStringLiteral("Alignment"));
}

void ActiveLabel::setEditStart(qint16 position)
{
    // A position counted from 1 in the caption; ShowSelectionBox shows no box for 0 or less. It is
    // read at the next double-click, so a box already open does not move.
    m_editStart = position;
    Q_EMIT PropertyChanged(QStringLiteral("EditStart"));
}

void ActiveLabel::setRoundedFill(bool on)
{
    m_roundedFill = on;
    Q_EMIT PropertyChanged(QStringLiteral("RoundedFill"));
    RenderCaption(false);
}

void ActiveLabel::setFormatting(bool on)
{
    m_formatting = on;
    Q_EMIT PropertyChanged(QStringLiteral("Formatting"));
    RenderCaption(false);
}

QSize ActiveLabel::sizeHint() const
{
    const DrawSurface &s = surface();
    const int border = 2 * borderPixels();
    // Room for the caption on one line: 30 twips beside the text, one spare pixel each way and the
    // border on both sides. The width is measured in the label's own font, without the styles of
    // the runs.
    return QSize(Twips::toPixels(s.TextWidth(m_caption) + 30) + 1 + border,
                 Twips::toPixels(s.TextHeight(QStringLiteral("G"))) + 1 + border);
}

// ---- storage ---------------------------------------------------------------------------

void ActiveLabel::InitProperties()
{
    surface().setFont(ambientFont(*this));
    m_formatString.clear();
    m_alignment = 0;
    setCaption(objectName());
    m_editStart = -1;
    m_roundedFill = true;
    m_formatting = true;
    // A label set up here starts with AutoRedraw on, although the table in storedProperties gives
    // false as the default for that property.
    m_autoRedraw = true;
}

const PropertyTable<ActiveLabel> &ActiveLabel::storedProperties()
{
    using Table = PropertyTable<ActiveLabel>;
    // Built once and shared by the labels. The entries write to the members or the surface
    // directly instead of calling the public setters, so loading sends no PropertyChanged and does
    // not redraw after each value; ReadProperties makes up for the skipped side effects.
    static const Table table{
        Table::value<ColourValue>(
            QStringLiteral("BackColor"), Colour::system(Colour::ButtonFace),
            &ActiveLabel::BackColor,
            [](ActiveLabel &l, ColourValue c) { l.surface().setBackColor(c); }),
        Table::value<ColourValue>(
            QStringLiteral("ForeColor"), Colour::system(Colour::ButtonText),
            &ActiveLabel::ForeColor,
            [](ActiveLabel &l, ColourValue c) { l.surface().setForeColor(c); }),
        Table::value<bool>(QStringLiteral("Enabled"), true, &ActiveLabel::Enabled,
                           [](ActiveLabel &l, bool on) { l.QWidget::setEnabled(on); }),
        Table::value<QFont>(QStringLiteral("Font"), &ambientFont, &ActiveLabel::Font,
                            [](ActiveLabel &l, const QFont &f) { l.surface().setFont(f); }),
        Table::member(QStringLiteral("BackStyle"), &ActiveLabel::m_backStyle, 1),
        Table::member(QStringLiteral("BorderStyle"), &ActiveLabel::m_borderStyle, 0),
        Table::member(QStringLiteral("Appearance"), &ActiveLabel::m_appearance, 1),
        Table::member(QStringLiteral("AutoRedraw"), &ActiveLabel::m_autoRedraw, false),
        Table::value<QImage>(QStringLiteral("Picture"), QImage(), &ActiveLabel::Picture,
                             [](ActiveLabel &l, const QImage &p) { l.surface().setPicture(p); }),
        Table::member(QStringLiteral("Caption"), &ActiveLabel::m_caption, QString()),
        Table::member(QStringLiteral("FormatString"), &ActiveLabel::m_formatString, QString()),
        Table::member(QStringLiteral("Alignment"), &ActiveLabel::m_alignment, 0),
        Table::member(QStringLiteral("EditStart"), &ActiveLabel::m_editStart, -1),
        Table::member(QStringLiteral("RoundedFill"), &ActiveLabel::m_roundedFill, true),
        Table::member(QStringLiteral("Formatting"), &ActiveLabel::m_formatting, true),
    };
    return table;
}

void ActiveLabel::ReadProperties(const PropertyBag &bag)
{
    storedProperties().read(bag, *this);
    // The table wrote m_backStyle without setBackStyle, so the paint attribute has to be brought
    // into line here. The parse comes after the whole read because its defaults need the loaded
    // colours and font.
    setAttribute(Qt::WA_OpaquePaintEvent, m_backStyle != 0);
    ParseFormatString();
    // A loaded label is drawn by the repaint that follows, as after a resize.
    updateGeometry();
    scheduleRedraw();
}

void ActiveLabel::WriteProperties(PropertyBag &bag) const
{
    storedProperties().write(bag, *this);
}

// ---- drawing ---------------------------------------------------------------------------

void ActiveLabel::ParseFormatString()
{
    const QFont &font = surface().font();
    // These defaults are the label's present look. They are copied into the parse, so a later
    // change of colour or font reaches the runs only through another parse.
    FormatRun defaults;
    defaults.backColour = BackColor();
    defaults.textColour = ForeColor();
    defaults.bold = font.bold();
    defaults.italic = font.italic();
    defaults.underline = font.underline();
    defaults.strikethrough = font.strikeOut();
    ::FormatString::Parsed parsed = ::FormatString::parse(m_formatString, defaults);
    m_formatString = parsed.formatString;
    m_runs = std::move(parsed.runs);
}

bool ActiveLabel::ensureSurface()
{
    const int border = 2 * borderPixels();
    // The surface covers the label inside its border: 100 x 20 pixels with a border of 1 leave 98
    // x 18. The floor of 1 x 1 keeps a collapsed label from asking for an empty image.
    const QSize inner = (size() - QSize(border, border)).expandedTo(QSize(1, 1));
    // An image of the right size is kept, so repeated passes do not allocate a new one.
    if (surface().sizePixels() != inner || surface().image().isNull())
        surface().resize(inner);
    return !surface().image().isNull();
}

void ActiveLabel::render()
{
    // No update() in here: a paint event without AutoRedraw draws through this.
    if (m_formatting)
        drawPass();
    else
        plainPass();
}

void ActiveLabel::RenderCaption(bool reparse)
{
    if (reparse)
        ParseFormatString();
    if (!m_formatting) {
        RenderPlain();
        return;
    }
    // The pass only changes the surface; update() then asks for the paint event that brings it to
    // the screen.
    drawPass();
    update();
}

void ActiveLabel::PaintCorners(double x1, double y1, double x2, double y2)
{
    // Sets the four corner points of a coloured box back to the label's back colour, which makes
    // the box look rounded. It has to run after the fill, which would cover the points.
    if (!m_roundedFill)
        return;
    DrawSurface &s = surface();
    const ColourValue back = BackColor();
    s.PSet(x1, y2, back);
    s.PSet(x2, y1, back);
    s.PSet(x2, y2, back);
    s.PSet(x1, y1, back);
}

void ActiveLabel::drawPass()
{
    // A pass changes the surface's font, colour and position as it goes, so a second one started
    // in the middle would spoil the first and is dropped.
    if (m_drawing)
        return;
    m_drawing = true;
    DrawSurface &s = surface();
    // m_drawing stays set while the prompt is up, so a formatted repaint arriving meanwhile
    // returns at once instead of reporting the failure again.
    if (!ensureSurface()) {
        // The one failure a pass can meet: no image could be made for the label's size.
        m_prompt->notify(QStringLiteral("Out of memory"), QString(), UserPrompt::Icon::None);
        m_drawing = false;
        return;
    }

    const double h = wholeTwips(s.TextHeight(QStringLiteral("G")));
    // Decided once for the whole caption, in the label's own font: either each piece is printed on
    // the one line, or each goes through MyPrint, which wraps.
    const bool overflow = s.TextWidth(m_caption) > s.width();
    const qsizetype n = m_caption.size();

    const ColourValue savedFore = s.ForeColor();
    const QFont savedFont = s.font();

    s.Cls();
    if (m_runs.isEmpty()) {
        if (overflow)
            MyPrint(m_caption, 0, false);
        else
            s.Print(m_caption);
        m_drawing = false;
        return;
    }

    // The text starts at 15 twips, so this line at x = 0 carries the first run's back colour into
    // the left margin.
    s.Line(0, 0, 0, h, m_runs.first().backColour);
    PaintCorners(0, 0, 0, h);
    s.setCurrentX(15);
    qsizetype start = 1;

    for (const FormatRun &run : std::as_const(m_runs)) {
        // A run without length has nothing to print, and a negative length would make mid() return
        // the whole rest of the caption.
        if (run.length <= 0)
            continue;
        s.setFontBold(run.bold);
        s.setFontItalic(run.italic);
        s.setFontUnderline(run.underline);
        s.setFontStrikethru(run.strikethrough);
        s.setForeColor(run.textColour);

        const QString piece = m_caption.mid(start - 1, run.length);
        // A run in the label's own back colour needs no box. For the others the box must be filled
        // before the text is printed, or it would cover the letters.
        const bool boxed = run.backColour != BackColor();
        if (overflow) {
            MyPrint(piece, run.backColour, boxed);
        } else {
            if (boxed) {
                const double x = wholeTwips(s.CurrentX());
                const double y = s.CurrentY();
                const double w = wholeTwips(s.TextWidth(piece));
                s.FillBox(x, y, x + w, y + h, run.backColour);
                PaintCorners(x, y, x + w, y + h);
            }
            s.Print(piece);
        }
        // `start` counts from 1. With ten characters and runs of 3 and 4 it goes 1, 4, 8, and
        // characters 8 to 10 are left for the print after the loop. If the runs reach past the
        // end, mid() shortens the last piece and the loop stops.
        start += run.length;
        if (start > n)
            break;
    }

    // The label's own look returns before the rest is printed, so text beyond the last run appears
    // unformatted. The next parse also relies on this, as it takes its defaults from the surface.
    s.setForeColor(savedFore);
    s.setFontBold(savedFont.bold());
    s.setFontItalic(savedFont.italic());
    s.setFontUnderline(savedFont.underline());
    s.setFontStrikethru(savedFont.strikeOut());

    if (start <= n) {
        const QString rest = m_caption.mid(start - 1);
        if (overflow)
            MyPrint(rest, 0, false);
        else
            s.Print(rest);
    }
    m_drawing = false;
}

// Prints one piece from the current position and wraps between characters, not words. It leaves
// the position behind the last character, so the next run continues on the same line.
void ActiveLabel::MyPrint(const QString &mstr, ColourValue mBack, bool bBack)
{
    DrawSurface &s = surface();
    const double a = wholeTwips(s.TextHeight(QStringLiteral("F")));
    const double labelWidth = s.width();

    if (bBack) {
        const double x = s.CurrentX();
        const double y = s.CurrentY();
        const double w = s.TextWidth(mstr);
        s.FillBox(x, y, x + w, y + a, mBack);
        // A piece that begins a line at 15 gets its left corners at 0, because the margin beside
        // it is coloured as well.
        PaintCorners(x == 15 ? 0 : x, y, x + w, y + a);
    }

    for (qsizetype i = 0; i < mstr.size();) {
        // A surrogate pair is one character on screen.
        const qsizetype len = (mstr.at(i).isHighSurrogate() && i + 1 < mstr.size()) ? 2 : 1;
        const QString ch = mstr.mid(i, len);
        // With a width of 1500 and the position at 1450, 50 twips are left, so a character 90 wide
        // moves to the next line. Lines are 30 twips further apart than the text is high.
        if (labelWidth - s.CurrentX() < s.TextWidth(ch)) {
            s.setCurrentY(s.CurrentY() + a + 30);
            s.setCurrentX(15);
            // The first box covered only the line the piece began on. Each new line gets its own
            // margin strip and a box as wide as all the text still to come; what reaches past the
            // right edge is simply not seen.
            if (bBack) {
                const double y = s.CurrentY();
                const double w2 = s.TextWidth(mstr.mid(i));
                s.Line(0, y, 0, y + a, mBack);
                s.FillBox(15, y, 15 + w2, y + a, mBack);
                PaintCorners(0, y, 15 + w2, y + a);
            }
        }
        s.Print(ch);
        i += len;
    }
}

void ActiveLabel::RenderPlain()
{
    plainPass();
    update();
}

void ActiveLabel::plainPass()
{
    DrawSurface &s = surface();
    if (!ensureSurface())
        return;
    s.Cls();
    s.setCurrentX(15);
    const double labelWidth = s.width();
    // A caption that fits is printed whole. Otherwise it wraps between characters as in MyPrint,
    // but without boxes and without the extra 30 twips between lines.
    if (s.TextWidth(m_caption) <= labelWidth) {
        s.setCurrentY(0);
        s.Print(m_caption);
        return;
    }
    const double lineHeight = s.TextHeight(QStringLiteral("G"));
    const double labelHeight = s.height();
    for (qsizetype i = 0; i < m_caption.size();) {
        const qsizetype len =
            (m_caption.at(i).isHighSurrogate() && i + 1 < m_caption.size()) ? 2 : 1;
        const QString ch = m_caption.mid(i, len);
        if (labelWidth - s.TextWidth(ch) < s.CurrentX()) {
            s.setCurrentY(s.CurrentY() + lineHeight);
            s.setCurrentX(15);
        }
        // A line that starts below the bottom edge could not be seen, so the rest of the caption
        // is skipped.
        if (s.CurrentY() > labelHeight)
            break;
        s.Print(ch);
        i += len;
    }
}

void ActiveLabel::paintEvent(QPaintEvent *)
{
    // Without AutoRedraw every repaint draws the caption again.
    if (!m_autoRedraw)
        render();
    QPainter painter(this);
    const int border = borderPixels();
    if (border) {
        painter.setPen(palette().color(QPalette::WindowText));
        // drawRect with a thin pen reaches one pixel beyond the given width and height; the
        // shrunken rectangle keeps the right and bottom lines inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    const QImage &image = surface().image();
    if (image.isNull())
        return;
    if (m_backStyle == 0) {
        QPixmap pixmap = QPixmap::fromImage(image);
        const QRgb back = surface().resolve(BackColor()).rgba();
        // Pixels that exactly match the back colour are masked out, and the parent shows through.
        // The corner points set by PaintCorners have that colour too, so they become transparent
        // as well.
        pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor(back, Qt::MaskOutColor)));
        painter.drawPixmap(QPoint(border, border), pixmap);
    } else {
        painter.drawImage(QPoint(border, border), image);
    }
}

// ---- events ----------------------------------------------------------------------------

InputCodes::MouseArgs ActiveLabel::mouseArgs(const QMouseEvent &event) const
{
    // Positions are measured from the inner corner of the border and given in twips, the same
    // coordinates the surface draws in.
    return InputCodes::mouseArgs(event, QPointF(borderPixels(), borderPixels()), Twips::PerPixel);
}

void ActiveLabel::mousePressEvent(QMouseEvent *event)
{
    const InputCodes::MouseArgs a = mouseArgs(*event);
    Q_EMIT MouseDown(qint16(a.Button), qint16(a.Shift), float(a.X), float(a.Y));
}

void ActiveLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const InputCodes::MouseArgs a = mouseArgs(*event);
    Q_EMIT MouseUp(qint16(a.Button), qint16(a.Shift), float(a.X), float(a.Y));
    // The release that ends a double-click is no click of its own.
    const bool afterDoubleClick = m_clickAfterDoubleClick;
    m_clickAfterDoubleClick = false;
    // The label goes on receiving the mouse while a button is held, so a release may happen
    // outside it; that gives MouseUp but no Click.
    if (event->button() == Qt::LeftButton && !afterDoubleClick &&
        rect().contains(event->position().toPoint()))
        Q_EMIT Click();
}

void ActiveLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Other buttons have no double-click here: their second press counts as an ordinary MouseDown.
    // A left double-click gives MouseDown, MouseUp, Click, DblClick, MouseUp.
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    // Set before DblClick goes out, so that a release handled while a listener is still busy is
    // already recognised.
    m_clickAfterDoubleClick = true;
    ShowSelectionBox();
}

void ActiveLabel::mouseMoveEvent(QMouseEvent *event)
{
    const InputCodes::MouseArgs a = mouseArgs(*event);
    Q_EMIT MouseMove(qint16(a.Button), qint16(a.Shift), float(a.X), float(a.Y));
}

void ActiveLabel::keyPressEvent(QKeyEvent *event)
{
    const InputCodes::KeyArgs a = InputCodes::keyArgs(*event);
    Q_EMIT KeyDown(qint16(a.KeyCode), qint16(a.Shift));
    // KeyDown goes out for each key press that arrives here; KeyPress follows only when the key
    // yields a character code.
    if (const auto ascii = InputCodes::keyAscii(*event))
        Q_EMIT KeyPress(qint16(*ascii));
}

void ActiveLabel::keyReleaseEvent(QKeyEvent *event)
{
    if (const auto a = InputCodes::keyUpArgs(*event))
        Q_EMIT KeyUp(qint16(a->KeyCode), qint16(a->Shift));
}

// ---- selection box ---------------------------------------------------------------------

void ActiveLabel::ShowSelectionBox()
{
    // The signal comes first, so a directly connected listener can still set EditStart and so
    // decide whether and where the box opens.
    Q_EMIT DblClick();
    if (m_editStart <= 0)
        return;
    if (m_text1)
        RemoveSelectionBox();

    const DrawSurface &s = surface();
    auto *box = new QLineEdit(this);
    box->setObjectName(Text1Name);

    // With EditStart 5, the first four characters are measured to find the left edge, and the box
    // holds the caption from the fifth on.
    const double left = s.TextWidth(m_caption.left(m_editStart - 1)) + 30;
    const double top = -15;
    const double width = s.width() - left;
    const double height = s.height();
    const int border = borderPixels();
    // If the start lies beyond the right edge, the remaining width is negative and becomes 0.
    box->setGeometry(Twips::toPixels(left) + border, Twips::toPixels(top) + border,
                     qMax(0, Twips::toPixels(width)), qMax(0, Twips::toPixels(height)));
    box->setText(m_caption.mid(m_editStart - 1));
    box->setCursorPosition(0);

    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, s.resolve(BackColor()));
    pal.setColor(QPalette::Text, s.resolve(ForeColor()));
    box->setPalette(pal);
    QFont font = box->font();
    font.setFamily(s.font().family());
    box->setFont(font);
    box->setFrame(false);
    // The user can select and copy the text but not change it; nothing flows back into the
    // caption.
    box->setReadOnly(true);
    // Stored before setFocus, which can call focusMoved at once. That sees the focus go from the
    // label to its own child and lets the box stay.
    m_text1 = box;
    box->show();
    box->setFocus(Qt::MouseFocusReason);
}

void ActiveLabel::RemoveSelectionBox()
{
    QPointer<QLineEdit> box = m_text1;
    // Cleared before the box is hidden: hiding a focused box moves the focus and can lead straight
    // back into focusMoved, which then finds no box and returns.
    m_text1 = nullptr;
    if (!box)
        return;
    box->hide();
    // Not deleted at once: this may run inside the box's own focus change.
    box->setParent(nullptr);
    box->deleteLater();
}

void ActiveLabel::focusMoved(QWidget *old, QWidget *now)
{
    // Switching to another application leaves the box in place, so that the user can come
    // back to it; only a focus change inside the program removes it.
    if (!m_text1 || !now)
        return;
    // Once the box itself loses the focus it goes, even if the focus returns to the label.
    if (old == m_text1) {
        RemoveSelectionBox();
        return;
    }
    // Covers focus that was on the label or another of its children: the box goes only when the
    // focus leaves this whole group.
    const bool leftLabel = old && (old == this || isAncestorOf(old));
    const bool toLabel = now == this || isAncestorOf(now);
    if (leftLabel && !toLabel)
        RemoveSelectionBox();
}
