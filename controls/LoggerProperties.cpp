// The log view's properties: assignment with its checks and effects, and the stored form
// in the host's property store.
#include "controls/Logger.h"

#include "controls/AmbientFont.h"
#include "platform/PropertyBag.h"
#include "platform/PropertyTable.h"

#include <QLabel>

ColourValue Logger::BackColor() const
{
    return m_pad->surface().BackColor();
}

// Gives the pad's surface, the viewport and the corner one colour, then redraws the entries on it.
// No field backs this property: BackColor() reads the value from the surface.
void Logger::setBackColor(ColourValue value)
{
    m_pad->surface().setBackColor(value);
    applyBackgrounds(value, value);
    drawLogs();
    changed(QStringLiteral("BackColor"));
}

// applyFrame takes no argument and works from the members, so the value must be stored before the
// call. The number is not range-checked, and PropertyChanged goes out last, once the new state is
// in place.
void Logger::setBorderStyle(int value)
{
    m_borderStyle = value;
    applyFrame();
    changed(QStringLiteral("BorderStyle"));
}

void Logger::setAppearance(int value)
{
    m_appearance = value;
    applyFrame();
    changed(QStringLiteral("Appearance"));
}

void Logger::setEnabled(bool on)
{
    // The class name is needed: a plain setEnabled here would call this same method again without
    // end.
    QFrame::setEnabled(on);
    changed(QStringLiteral("Enabled"));
}

// Reading has side effects: the count of visible lines is refreshed before the drawing pass. The
// method is therefore not const, and the property table binds m_font directly, so that saving
// triggers no redraw.
QFont Logger::Font()
{
    m_visLines = getMaxVisLines();
    drawLogs();
    return m_font;
}

void Logger::setFont(const QFont &font)
{
    m_font = font;
    measureLineHeight();
    changed(QStringLiteral("Font"));
}

void Logger::setScrollBarStyle(int value)
{
    m_scrollBarStyle = value;
    applyScrollBarStyle();
    changed(QStringLiteral("ScrollBarStyle"));
}

int Logger::LargeChange() const
{
    return m_hs->pageStep();
}

void Logger::setLargeChange(int value)
{
    m_hs->setPageStep(value);
    // The step is read back from the horizontal bar instead of passing the argument again, so both
    // bars agree even if that bar adjusted the number.
    m_vs->setPageStep(m_hs->pageStep());
    changed(QStringLiteral("LargeChange"));
}

int Logger::SmallChange() const
{
    return m_hs->singleStep();
}

void Logger::setSmallChange(int value)
{
    m_hs->setSingleStep(value);
    m_vs->setSingleStep(m_hs->singleStep());
    changed(QStringLiteral("SmallChange"));
}

QString Logger::InfoToolTip() const
{
    return m_image->toolTip();
}

void Logger::setInfoToolTip(const QString &text)
{
    m_image->setToolTip(text);
    changed(QStringLiteral("InfoToolTip"));
}

void Logger::setTraceBorderWidth(int value)
{
    // Accepts 1 to 20 inclusive: 20 is stored, while 0 and 21 bring up the warning. The early
    // return keeps the old width and sends no PropertyChanged.
    if (value < 1 || value > 20) {
        m_prompt->notify(QStringLiteral("Invalid Value. Range[1 - 20]"), QString(),
                         UserPrompt::Icon::Warning);
        return;
    }
    m_traceBorderWidth = value;
    m_pad->surface().setDrawWidth(value);
    changed(QStringLiteral("TraceBorderWidth"));
}

void Logger::setMouseIcon(const QImage &icon)
{
    m_mouseIcon = icon;
    applyCursor();
    changed(QStringLiteral("MouseIcon"));
}

void Logger::setMousePointer(int value)
{
    m_mousePointer = value;
    applyCursor();
    changed(QStringLiteral("MousePointer"));
}

// The member is set first because the calls that follow are not given the picture. The background
// is painted before the pad is asked to repaint, so the repaint can show the new one.
void Logger::setPicture(const QImage &picture)
{
    m_picture = picture;
    setImage();
    *m_pictureHolder = picture;
    paintBackground();
    m_pad->update();
    changed(QStringLiteral("Picture"));
}

void Logger::setPictureStyle(int value)
{
    m_pictureStyle = value;
    paintBackground();
    m_pad->update();
    changed(QStringLiteral("PictureStyle"));
}

// This setter and the next three change one field of m_track and hand over the whole shape, so the
// other fields keep their values.
void Logger::setTrackDrawMode(int value)
{
    m_track.drawMode = value;
    m_pad->setShape(m_track);
    changed(QStringLiteral("TrackDrawMode"));
}

void Logger::setTrackFillStyle(int value)
{
    m_track.fillStyle = value;
    m_pad->setShape(m_track);
    changed(QStringLiteral("TrackFillStyle"));
}

void Logger::setTrackFillColor(ColourValue value)
{
    m_track.fillColor = value;
    m_pad->setShape(m_track);
    changed(QStringLiteral("TrackFillColor"));
}

void Logger::setTrackBorderStyle(int value)
{
    m_track.borderStyle = value;
    m_pad->setShape(m_track);
    changed(QStringLiteral("TrackBorderStyle"));
}

void Logger::setCornerBackColor(ColourValue value)
{
    m_cornerBackColor = value;
    update();
    changed(QStringLiteral("CornerBackColor"));
}

// One list drives both reading and writing, so a property's name, type and default are given in a
// single place. The setters in it bypass the public ones: they neither announce a change nor start
// a drawing pass, so ReadProperties has to apply the effects afterwards. A new entry with a
// visible effect needs a matching step there.
const PropertyTable<Logger> &Logger::storedProperties()
{
    using Table = PropertyTable<Logger>;
    const ColourValue highlight = Colour::system(Colour::Highlight);
    // Built once, on the first call, and shared by all log views; the setters therefore receive
    // the instance as an argument and capture nothing.
    static const Table table{
        Table::value<bool>(QStringLiteral("UseBullet"), true, &Logger::UseBullet,
                           [](Logger &l, bool on) { l.m_buffer.setUseBullet(on); }),
        Table::value<ColourValue>(
            QStringLiteral("BackColor"), Colour::system(Colour::ButtonFace), &Logger::BackColor,
            [](Logger &l, ColourValue c) { l.m_pad->surface().setBackColor(c); }),
        Table::member<qint16>(QStringLiteral("BorderStyle"), &Logger::m_borderStyle, 0),
        Table::member<qint16>(QStringLiteral("Appearance"), &Logger::m_appearance, 1),
        Table::value<bool>(QStringLiteral("Enabled"), true, &Logger::isEnabled,
                           [](Logger &l, bool on) { l.QFrame::setEnabled(on); }),
        Table::member(QStringLiteral("Font"), &Logger::m_font, &ambientFont),
        Table::member(QStringLiteral("ScrollBarStyle"), &Logger::m_scrollBarStyle, 1),
        Table::value<qint16>(QStringLiteral("LargeChange"), 1, &Logger::LargeChange,
                             [](Logger &l, qint16 step) { l.m_hs->setPageStep(step); }),
        Table::value<qint16>(QStringLiteral("SmallChange"), 1, &Logger::SmallChange,
                             [](Logger &l, qint16 step) { l.m_hs->setSingleStep(step); }),
        Table::value<QString>(QStringLiteral("InfoToolTip"), QString(), &Logger::InfoToolTip,
                              [](Logger &l, const QString &tip) { l.m_image->setToolTip(tip); }),
        Table::member<qint16>(QStringLiteral("TraceBorderWidth"), &Logger::m_traceBorderWidth, 1),
        Table::member(QStringLiteral("MouseIcon"), &Logger::m_mouseIcon, QImage()),
        Table::member<qint16>(QStringLiteral("MousePointer"), &Logger::m_mousePointer, 0),
        Table::member(QStringLiteral("Picture"), &Logger::m_picture, QImage()),
        Table::member(QStringLiteral("PictureStyle"), &Logger::m_pictureStyle, 0),
        Table::value<qint16>(QStringLiteral("TrackDrawMode"), 7, &Logger::TrackDrawMode,
                             [](Logger &l, qint16 mode) { l.m_track.drawMode = mode; }),
        Table::value<qint16>(QStringLiteral("TrackFillStyle"), 0, &Logger::TrackFillStyle,
                             [](Logger &l, qint16 style) { l.m_track.fillStyle = style; }),
        Table::value<ColourValue>(QStringLiteral("TrackFillColor"), highlight,
                                  &Logger::TrackFillColor,
                                  [](Logger &l, ColourValue c) { l.m_track.fillColor = c; }),
        Table::value<qint16>(QStringLiteral("TrackBorderStyle"), 0, &Logger::TrackBorderStyle,
                             [](Logger &l, qint16 style) { l.m_track.borderStyle = style; }),
        Table::value<ColourValue>(QStringLiteral("TrackColor"), highlight, &Logger::m_trackColor,
                                  [](Logger &l, ColourValue c) {
                                      // Two copies are kept in step: m_trackColor is the one
                                      // written back to the store, and the border colour in
                                      // m_track is the one the pad receives through setShape.
                                      l.m_trackColor = c;
                                      l.m_track.borderColor = c;
                                  }),
        // Stored values skip the range checks of assignment, all but a wrap length of 0.
        Table::value<qint16>(QStringLiteral("MaxLogs"), LogBuffer::DefaultMaxLogs, &Logger::MaxLogs,
                             [](Logger &l, qint16 count) { l.m_buffer.takeStoredMaxLogs(count); }),
        Table::value<qint16>(
            QStringLiteral("WordWrapLength"), LogBuffer::DefaultWordWrapLength,
            &Logger::WordWrapLength,
            [](Logger &l, qint16 length) { return l.m_buffer.takeStoredWordWrapLength(length); }),
    };
    return table;
}

void Logger::ReadProperties(const PropertyBag &bag)
{
    // This only puts the stored values in place; the rest of the method brings the frame, font,
    // bars, cursor and backgrounds into line with them.
    storedProperties().read(bag, *this);

    // What the values read imply, in the order the pieces depend on each other.
    DrawSurface &s = m_pad->surface();
    applyFrame();
    s.setFont(m_font);
    applyScrollBarStyle();
    measureLineHeight();
    s.setDrawWidth(m_traceBorderWidth);
    // The table sets the horizontal bar only, so its steps are copied across: a stored LargeChange
    // of 5 reaches the vertical bar here.
    m_vs->setPageStep(m_hs->pageStep());
    m_vs->setSingleStep(m_hs->singleStep());
    applyCursor();
    // One call passes on all the track fields read above, including the border colour, which has
    // no public setter.
    m_pad->setShape(m_track);
    // The viewport and the control's own background (round the corner) take the surface's.
    applyBackgrounds(s.BackColor(), s.BackColor());
    if (!m_picture.isNull()) {
        setImage();
        *m_pictureHolder = m_picture;
        paintBackground();
        bakeBackground();
        m_pad->update();
    }
}

void Logger::WriteProperties(PropertyBag &bag) const
{
    storedProperties().write(bag, *this);
}
