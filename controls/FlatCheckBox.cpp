/*
 * Turns mouse, keyboard and access-key input into clicks on a two-state box and paints the box,
 * its mark, caption, border and focus dots from the fields. Setters store a value and send
 * PropertyChanged, while loading from a property bag and clicking write the fields directly. Two
 * values are derived and must be brought up to date before the widget is measured or drawn: the
 * box size, from the font, and the access-key position, from the caption. Hovering starts with a
 * move over the box and ends when the pointer leaves it or moves over the host window, which an
 * event filter watches.
 */
#include "controls/FlatCheckBox.h"
#include "controls/InputCodes.h"

#include "controls/AmbientFont.h"
#include "controls/frmAbt.h"
#include "platform/PropertyBag.h"
#include "platform/PropertyTable.h"
#include "platform/Twips.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <cmath>

namespace {

// These names serve both as keys in the property bag and as the argument of PropertyChanged, so
// changing a text loses the values stored under the old one.
const QString KeyValue = QStringLiteral("Value");
const QString KeyCaption = QStringLiteral("Caption");
const QString KeyCheckBoxColor = QStringLiteral("CheckBoxColor");
const QString KeyHoverCheckColor = QStringLiteral("HoverCheckColor");
const QString KeyUseHover = QStringLiteral("UseHover");
const QString KeyBackColor = QStringLiteral("BackColor");
const QString KeyForeColor = QStringLiteral("ForeColor");
const QString KeyEnabled = QStringLiteral("Enabled");
const QString KeyFont = QStringLiteral("Font");
const QString KeyBackStyle = QStringLiteral("BackStyle");
const QString KeyBorderStyle = QStringLiteral("BorderStyle");
const QString KeyAppearance = QStringLiteral("Appearance");

// InitProperties() and the stored-property table both use these defaults, and the field
// initialisers in the header repeat them, so a change has to be made in both places.
constexpr ColourValue DefaultCheckBoxColor = Colour::system(Colour::DarkShadow3D);
constexpr ColourValue DefaultHoverCheckColor = Colour::system(Colour::Highlight);
constexpr ColourValue DefaultBackColor = Colour::system(Colour::ButtonFace);
constexpr ColourValue DefaultForeColor = Colour::system(Colour::ButtonText);
constexpr ColourValue GrayText = Colour::system(Colour::GrayText);

// These are compared with the KeyCode from InputCodes, not with QKeyEvent::key(), where Return has
// a different number.
constexpr int KeySpace = 32;
constexpr int KeyEnter = 13;

// Whole pixels, halves to even.
double roundEven(double v)
{
    // nearbyint() follows the current rounding mode; the default one takes 2.5 to 2 and 3.5 to 4.
    return std::nearbyint(v);
}

} // namespace

FlatCheckBox::FlatCheckBox(QWidget *parent) : SurfaceWidget(parent, 1)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is held, and hovering would not start.
    setMouseTracking(true);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    measureBoxSize();
}

FlatCheckBox::~FlatCheckBox()
{
    // The pointer is null when no host was connected or the host has already been destroyed.
    if (m_host)
        m_host->removeEventFilter(this);
}

void FlatCheckBox::setValue(int value)
{
    // Unlike the other setters, this one sends no notice when the value stays the same.
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT PropertyChanged(KeyValue);
    redraw();
}

void FlatCheckBox::setCaption(const QString &caption)
{
    m_caption = caption;
    Q_EMIT PropertyChanged(KeyCaption);
    // The access key is parsed before the geometry update because sizeHint() uses its position to
    // leave out the "&".
    ParseAccessKey();
    updateGeometry();
    redraw();
}

void FlatCheckBox::setCheckBoxColor(ColourValue colour)
{
    m_checkBoxColor = colour;
    Q_EMIT PropertyChanged(KeyCheckBoxColor);
    redraw();
}

void FlatCheckBox::setHoverCheckColor(ColourValue colour)
{
    m_hoverCheckColor = colour;
    Q_EMIT PropertyChanged(KeyHoverCheckColor);
}

void FlatCheckBox::setUseHover(bool on)
{
    m_useHover = on;
    Q_EMIT PropertyChanged(KeyUseHover);
}

void FlatCheckBox::setBackColor(ColourValue colour)
{
    m_backColor = colour;
    Q_EMIT PropertyChanged(KeyBackColor);
    redraw();
}

void FlatCheckBox::setForeColor(ColourValue colour)
{
    m_foreColor = colour;
    Q_EMIT PropertyChanged(KeyForeColor);
    redraw();
}

void FlatCheckBox::setEnabled(bool on)
{
    QWidget::setEnabled(on); // redraws through the EnabledChange event
    Q_EMIT PropertyChanged(KeyEnabled);
}

void FlatCheckBox::setFont(const QFont &font)
{
    QWidget::setFont(font); // re-measures and redraws through the FontChange event
    Q_EMIT PropertyChanged(KeyFont);
}

void FlatCheckBox::setBackStyle(int style)
{
    m_backStyle = style;
    Q_EMIT PropertyChanged(KeyBackStyle);
}

void FlatCheckBox::setBorderStyle(int style)
{
    m_borderStyle = style;
    Q_EMIT PropertyChanged(KeyBorderStyle);
    redraw();
}

void FlatCheckBox::setAppearance(int appearance)
{
    m_appearance = appearance;
    Q_EMIT PropertyChanged(KeyAppearance);
    redraw();
}

const PropertyTable<FlatCheckBox> &FlatCheckBox::storedProperties()
{
    using Table = PropertyTable<FlatCheckBox>;
    // The entries name fields or the QWidget setters, not this class's own setters, so a read does
    // not go through their notices. ReadProperties() must therefore refresh whatever is derived
    // from the fields.
    static const Table table{
        Table::member(KeyValue, &FlatCheckBox::m_value, 0),
        Table::member(KeyCaption, &FlatCheckBox::m_caption, QString()),
        Table::member(KeyCheckBoxColor, &FlatCheckBox::m_checkBoxColor, DefaultCheckBoxColor),
        Table::member(KeyHoverCheckColor, &FlatCheckBox::m_hoverCheckColor, DefaultHoverCheckColor),
        Table::member(KeyUseHover, &FlatCheckBox::m_useHover, true),
        Table::member(KeyBackColor, &FlatCheckBox::m_backColor, DefaultBackColor),
        Table::member(KeyForeColor, &FlatCheckBox::m_foreColor, DefaultForeColor),
        Table::value<bool>(KeyEnabled, true, &FlatCheckBox::Enabled,
                           [](FlatCheckBox &b, bool on) { b.QWidget::setEnabled(on); }),
        // The host's font is not set on the box, so that the box follows it when it changes.
        Table::value<QFont>(KeyFont, &ambientFont, &FlatCheckBox::Font,
                            [](FlatCheckBox &b, const QFont &f) {
                                // A default QFont sets no attributes of its own, which lets the
                                // widget inherit its font again.
                                b.QWidget::setFont(f == ambientFont(b) ? QFont() : f);
                            }),
        Table::member<qint16>(KeyBackStyle, &FlatCheckBox::m_backStyle, 1),
        Table::member<qint16>(KeyBorderStyle, &FlatCheckBox::m_borderStyle, 0),
        Table::member<qint16>(KeyAppearance, &FlatCheckBox::m_appearance, 1),
    };
    return table;
}

void FlatCheckBox::InitProperties()
{
    m_value = 0;
    m_checkBoxColor = DefaultCheckBoxColor;
    m_hoverCheckColor = DefaultHoverCheckColor;
    m_useHover = true;
    QWidget::setFont(ambientFont(*this));
    // The object name must be set before this call; one of four characters or fewer gives an empty
    // caption.
    m_caption = objectName().mid(4);
    ParseAccessKey();
    measureBoxSize();
    updateGeometry();
    redraw();
}

void FlatCheckBox::ReadProperties(const PropertyBag &bag)
{
    storedProperties().read(bag, *this);
    // The table has just replaced the font and caption, so the box size and access key are worked
    // out again before the geometry and the drawing use them.
    measureBoxSize();
    ParseAccessKey();
    connectHost();
    updateGeometry();
    redraw();
}

void FlatCheckBox::WriteProperties(PropertyBag &bag) const
{
    storedProperties().write(bag, *this);
}

void FlatCheckBox::Refresh()
{
    redraw();
}

void FlatCheckBox::About()
{
    frmAbt::open(window(), 2);
}

QChar FlatCheckBox::AccessKey() const
{
    // The position counts from 1 and at() from 0: in "Sa&ve" the position is 4 and the key is at
    // index 3, "v".
    return m_accessKeyPos > 0 ? m_caption.at(m_accessKeyPos - 1) : QChar();
}

QSize FlatCheckBox::sizeHint() const
{
    QString shown = m_caption;
    if (m_accessKeyPos > 0)
        shown.remove(m_accessKeyPos - 2, 1);
    // The surface measures with its own font, which measureBoxSize() keeps equal to the widget's.
    // Only the marking "&" is removed, so "Sa&ve" is measured as "Save".
    const int textWidth = int(std::ceil(surface().TextWidth(shown)));
    const int textHeight = int(std::ceil(surface().TextHeight(shown)));
    // The 9 matches the caption's start in DrawCaption() and must change with it; 4 pixels stay
    // free on the right. A box size of 13 puts the caption at x 22 and makes the height at least
    // 19.
    return QSize(m_boxSize + 9 + textWidth + 4, qMax(m_boxSize + 6, textHeight + 6));
}

void FlatCheckBox::doClick()
{
    // The host hears of the new value through Click, not through PropertyChanged.
    if (m_value == 0) {
        m_value = 1;
        redraw();
    } else if (m_value == 1) {
        m_value = 0;
        redraw();
    }
    // Click is sent for the grayed values 2 and 3 too, although they do not change. It comes last
    // so that a handler reads the new value.
    Q_EMIT Click();
}

void FlatCheckBox::ParseAccessKey()
{
    // The old key is released first, or it would go on clicking the box after the caption has
    // changed. An id of 0 means that no key is held.
    if (m_shortcutId != 0) {
        releaseShortcut(m_shortcutId);
        m_shortcutId = 0;
    }
    m_accessKeyPos = 0;
    // An "&" in the last position has nothing to mark and is ignored.
    for (qsizetype i = m_caption.size() - 2; i >= 0; --i) {
        if (m_caption.at(i) == u'&') {
            // The search runs backwards, so the last usable "&" wins: "A&B&C" has it at index 3,
            // which gives position 5, the "C".
            m_accessKeyPos = int(i) + 2;
            break;
        }
    }
    if (m_accessKeyPos == 0)
        return;
    // Only the chosen character is passed on, since mnemonic() given the whole caption could
    // settle on an earlier "&". If no shortcut can be made of it, the character is still
    // underlined but nothing is grabbed.
    const QKeySequence key = QKeySequence::mnemonic(QStringLiteral("&") + AccessKey());
    if (!key.isEmpty())
        m_shortcutId = grabShortcut(key);
}

// Makes the box as high as a line of text in the current font and hands that font to the surface.
// It has to run after each font change, because drawing and sizeHint() rely on both.
void FlatCheckBox::measureBoxSize()
{
    surface().setFont(font());
    m_boxSize = int(roundEven(surface().TextHeight(QStringLiteral("A"))));
}

void FlatCheckBox::connectHost()
{
    QWidget *host = window();
    // Both ReadProperties() and showEvent() call this, so a host that is already connected is left
    // alone. A box that is its own window has no host; one moved to another window takes its
    // filter along.
    if (host == this || host == m_host)
        return;
    if (m_host)
        m_host->removeEventFilter(this);
    // Moves over the host's own surface only reach it while it tracks the mouse.
    host->setMouseTracking(true);
    host->installEventFilter(this);
    m_host = host;
}

void FlatCheckBox::setHovering(bool on)
{
    m_hovering = on;
    redraw();
}

void FlatCheckBox::render()
{
    DrawSurface &s = surface();
    s.setBackColor(m_backColor);
    s.Cls();
    DrawBox();
    DrawCaption();
    DrawBorder();
    if (m_focused) {
        // DotRectangle() takes its corners by reference, so they need variables. They lie on the
        // outermost pixels, the same ring as the border, and the dots are drawn after it to stay
        // visible.
        double x1 = 0, y1 = 0, x2 = width() - 1, y2 = height() - 1;
        DotRectangle(s, x1, y1, x2, y2, Colour::system(Colour::DarkShadow3D), 0);
    }
}

void FlatCheckBox::DrawBox()
{
    DrawSurface &s = surface();
    const double size = m_boxSize;
    // Gray covers a disabled box as well as values above 1, and neither of these shows the hover
    // colour.
    ColourValue colour = GrayText;
    if (isEnabled() && m_value <= 1)
        colour = (m_useHover && m_hovering) ? m_hoverCheckColor : m_checkBoxColor;

    // A 2-pixel pen on the rectangle (3, 3)-(s + 1, s + 1) covers pixels 2 to s + 1.
    const double far = size + 1;
    // Four bars two pixels thick form the outline. With a size of 13, far is 14 and the box covers
    // pixels 2 to 14, which is 13 in each direction.
    s.FillBox(2, 2, far, 3, colour);
    s.FillBox(2, far - 1, far, far, colour);
    s.FillBox(2, 2, 3, far, colour);
    s.FillBox(far - 1, 2, far, far, colour);

    if (m_value == 1 || m_value == 3) {
        // For a size of 13 the rounded points are (6, 7), (8, 7), (11, 11), (19, 3), (20, 3) and
        // (12, 11). The tip passes the box's right edge at 14 but stays short of the caption at
        // 22.
        const double y0 = 3 + size / 3;
        const QPointF p0(6, y0);
        const QPointF p1(8, y0);
        const QPointF p2(roundEven(8 + 0.2 * size), roundEven(y0 + 0.35 * size - 1));
        const QPointF p3(p2.x() + 0.6 * size, p2.y() - 0.6 * size);
        const QPointF p4(p3.x() + 1, roundEven(p3.y()));
        const QPointF p5(p4.x() - 0.6 * size, p4.y() + 0.6 * size);
        auto line = [&](QPointF a, QPointF b) {
            s.Line(roundEven(a.x()), roundEven(a.y()), roundEven(b.x()), roundEven(b.y()), colour);
        };
        // The short stroke gets its weight from a 2-pixel pen, the long one from two thin parallel
        // lines, out and back one pixel apart.
        s.setDrawWidth(2);
        line(p0, p1);
        line(p1, p2);
        s.setDrawWidth(1);
        line(p2, p3);
        line(p3, p4);
        line(p4, p5);
    }

    // Background in the outline's corners rounds the box.
    s.setDrawWidth(1);
    // This must follow the bars, which have just painted these four pixels.
    s.PSet(2, 2, m_backColor);
    s.PSet(far, 2, m_backColor);
    s.PSet(far, far, m_backColor);
    s.PSet(2, far, m_backColor);
}

void FlatCheckBox::DrawCaption()
{
    DrawSurface &s = surface();
    s.setFont(font());
    // The font may be underlined as a whole, so its own setting is kept and put back after the
    // access key instead of simply being switched off.
    const bool underlined = font().underline();
    s.setForeColor(isEnabled() ? m_foreColor : GrayText);
    s.setCurrentX(m_boxSize + 9);
    s.setCurrentY(3);
    if (m_accessKeyPos == 0) {
        s.Print(m_caption);
        return;
    }
    const int p = m_accessKeyPos;
    // Each part continues where the previous Print stopped. For "Sa&ve" p is 4, and the parts are
    // "Sa", an underlined "v" and "e".
    s.Print(m_caption.left(p - 2));
    s.setFontUnderline(true);
    s.Print(m_caption.mid(p - 1, 1));
    s.setFontUnderline(underlined);
    s.Print(m_caption.mid(p));
}

void FlatCheckBox::DrawBorder()
{
    if (m_borderStyle != 1)
        return;
    DrawSurface &s = surface();
    // These are the last column and row inside the widget: a width of 100 gives 99.
    const double r = width() - 1, b = height() - 1;
    s.setDrawWidth(1);
    if (m_appearance == 0) {
        s.Box(0, 0, r, b, Colour::Black);
        return;
    }
    // Sunken: dark above and left, light below and right.
    s.Line(0, 0, r, 0, Colour::system(Colour::ButtonShadow));
    s.Line(0, 0, 0, b, Colour::system(Colour::ButtonShadow));
    s.Line(0, b, r, b, Colour::White);
    s.Line(r, 0, r, b, Colour::White);
    // The second ring lies one pixel further in and deepens the bevel.
    s.Line(1, 1, r - 1, 1, Colour::system(Colour::DarkShadow3D));
    s.Line(1, 1, 1, b - 1, Colour::system(Colour::DarkShadow3D));
    s.Line(1, b - 1, r - 1, b - 1, Colour::system(Colour::ButtonFace));
    s.Line(r - 1, 1, r - 1, b - 1, Colour::system(Colour::ButtonFace));
}

void FlatCheckBox::DotRectangle(DrawSurface &ctlHDC, double &x1, double &y1, double &x2, double &y2,
                                ColourValue mColor, int mScale)
{
    if (mScale == 1) {
        // The converted values go back to the caller through the references, so a second call with
        // the same variables must not use scale 1 again.
        x1 = roundEven(x1 / Twips::PerPixel);
        x2 = roundEven(x2 / Twips::PerPixel);
        y1 = roundEven(y1 / Twips::PerPixel);
        y2 = roundEven(y2 / Twips::PerPixel);
    }
    // From here on the coordinates are pixels; the factor turns them into the surface's own units.
    const int unit = ctlHDC.unitsPerPixel();
    auto dot = [&](double x, double y) {
        ctlHDC.PSet(x * unit, y * unit, mColor);
    };
    // From 0 to 10 this edge gets dots at 0, 3, 6 and 9, the bottom one at 0, 2 and so on up to
    // 10. An end is dotted only if a step lands on it, and an end before the start draws nothing.
    for (double x = x1; x <= x2; x += 3)
        dot(x, y1);
    for (double y = y1; y <= y2; y += 2)
        dot(x1, y);
    for (double x = x1; x <= x2; x += 2)
        dot(x, y2);
    for (double y = y1; y <= y2; y += 2)
        dot(x2, y);
}

bool FlatCheckBox::event(QEvent *event)
{
    // This arrives for the key grabbed in ParseAccessKey(). That is the one place in this class
    // that grabs a key, and it holds one at a time, so no id is compared.
    if (event->type() == QEvent::Shortcut) {
        setFocus(Qt::ShortcutFocusReason);
        doClick();
        return true;
    }
    return SurfaceWidget::event(event);
}

bool FlatCheckBox::eventFilter(QObject *watched, QEvent *event)
{
    // A move that reaches the host itself means that the pointer is no longer over the box. The
    // event is only observed, and the base class decides whether it goes on.
    if (watched == m_host && event->type() == QEvent::MouseMove && m_hovering && m_useHover)
        setHovering(false);
    return SurfaceWidget::eventFilter(watched, event);
}

void FlatCheckBox::keyPressEvent(QKeyEvent *event)
{
    const InputCodes::KeyArgs a = InputCodes::keyArgs(*event);
    const int code = a.KeyCode;
    // The click comes before KeyDown and KeyPress, so their handlers already see the new value.
    if (code == KeySpace || code == KeyEnter)
        doClick();
    Q_EMIT KeyDown(code, a.Shift);
    // Keys for which keyAscii() yields no code send KeyDown alone.
    if (const auto ascii = InputCodes::keyAscii(*event))
        Q_EMIT KeyPress(*ascii);
    // Other keys go on to the window (Escape and the like for a dialog).
    if (code != KeySpace && code != KeyEnter)
        event->ignore();
}

void FlatCheckBox::keyReleaseEvent(QKeyEvent *event)
{
    if (const auto a = InputCodes::keyUpArgs(*event))
        Q_EMIT KeyUp(a->KeyCode, a->Shift);
    event->ignore();
}

void FlatCheckBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_mousePressed = true;
    const InputCodes::MouseArgs a = InputCodes::mouseArgs(*event);
    Q_EMIT MouseDown(a.Button, a.Shift, a.X, a.Y);
}

void FlatCheckBox::mouseReleaseEvent(QMouseEvent *event)
{
    const InputCodes::MouseArgs a = InputCodes::mouseArgs(*event);
    // MouseUp goes out before the Click that the same release may cause.
    Q_EMIT MouseUp(a.Button, a.Shift, a.X, a.Y);
    if (event->button() == Qt::LeftButton && m_mousePressed) {
        // The flag is cleared even when the release falls outside the box; dragging off before
        // letting go thus cancels the click.
        m_mousePressed = false;
        if (rect().contains(event->position().toPoint()))
            doClick();
    }
}

void FlatCheckBox::mouseMoveEvent(QMouseEvent *event)
{
    // The event stays accepted on this path too. If it were ignored it would pass up to the
    // parents, and a host receiving it would end hovering through the filter.
    if (!m_useHover || m_hovering)
        return;
    setHovering(true);
    const InputCodes::MouseArgs a = InputCodes::mouseArgs(*event);
    Q_EMIT MouseMove(a.Button, a.Shift, a.X, a.Y);
}

void FlatCheckBox::leaveEvent(QEvent *event)
{
    SurfaceWidget::leaveEvent(event);
    // Moves over a sibling that tracks the mouse never reach the host, so leaving the box
    // ends hovering too.
    if (m_hovering && m_useHover)
        setHovering(false);
}

void FlatCheckBox::focusInEvent(QFocusEvent *event)
{
    SurfaceWidget::focusInEvent(event);
    m_focused = true;
    redraw();
}

void FlatCheckBox::focusOutEvent(QFocusEvent *event)
{
    SurfaceWidget::focusOutEvent(event);
    m_focused = false;
    redraw();
}

void FlatCheckBox::resizeEvent(QResizeEvent *event)
{
    // The size is brought up to date before the base class handles the resize, so any drawing
    // started there uses the current one.
    measureBoxSize();
    SurfaceWidget::resizeEvent(event);
}

void FlatCheckBox::showEvent(QShowEvent *event)
{
    SurfaceWidget::showEvent(event);
    // A host that never reads stored properties still gets hover ending on its surface.
    connectHost();
}

void FlatCheckBox::changeEvent(QEvent *event)
{
    SurfaceWidget::changeEvent(event);
    // This covers fonts inherited from a parent as well as those set on the box. The size hint
    // depends on the font but not on the enabled state, so the other branch only redraws.
    if (event->type() == QEvent::FontChange) {
        measureBoxSize();
        updateGeometry();
        redraw();
    } else if (event->type() == QEvent::EnabledChange) {
        redraw();
    }
}
