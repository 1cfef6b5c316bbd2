/*
 * Joins three kinds of panel access: calls handed to the engine, visual setters and storage. A
 * typical visual setter puts its value in place, reports the property's name through changed, and
 * then re-applies or redraws what depends on it. Loading bypasses those setters: the table writes
 * fields, surface, labels and engine directly, and ReadProperties afterwards runs the apply steps
 * together. CloneLook goes through the setters, so the receiving panel reports and redraws as if
 * its host had set the values.
 */
#include "panel/Vortaq.h"

#include "controls/ActiveLabel.h"
#include "controls/AmbientFont.h"
#include "engine/SpeedLimit.h"
#include "panel/ProgressTextures.h"
#include "platform/PropertyTable.h"

#include <QLabel>

#include <limits>

// The panel as its host sees it: the engine's settings and operations reached through it,
// the visual properties with what setting each also does, their storage, and CloneLook.

// ---- storage -----------------------------------------------------------------------------

const PropertyTable<Vortaq> &Vortaq::storedProperties()
{
    using Table = PropertyTable<Vortaq>;
    // The table below is static, built on the first call and shared by all panels, so its getters
    // and setters take the panel as an argument and capture nothing. These two defaults are
    // symbolic, 0x8000000F and 0x80000012, and become real colours through the palette at drawing
    // time.
    const ColourValue buttonFace = Colour::system(Colour::ButtonFace);
    const ColourValue buttonText = Colour::system(Colour::ButtonText);
    // For colours that are plain fields, where loading is an assignment. A colour that also lives
    // in the surface or a label needs Table::value with its own setter.
    const auto colour = [](const QString &key, ColourValue def, ColourValue Vortaq::*field) {
        return Table::member(key, field, def);
    };
    // Written in this order; each value is put in place without its property's side effects.
    static const Table table{
        Table::member(QStringLiteral("ProgBar_ID"), &Vortaq::m_progBarID, 0)
            .within(0, ProgressTextures::LastStyle),
        Table::value<quint8>(
            QStringLiteral("MaxConTry"), 5, [](const Vortaq &p) { return p.m_engine->MaxConTry(); },
            [](Vortaq &p, quint8 v) { p.m_engine->setMaxConTry(v); }),
        // The engine's own limits: a stored value it would refuse is not put in place.
        Table::value<qint32>(
            QStringLiteral("SplitMinSize"), 10,
            [](const Vortaq &p) { return p.m_engine->SplitMinSize(); },
            [](Vortaq &p, qint32 v) { p.m_engine->setSplitMinSize(v); })
            .within(10, std::numeric_limits<qint32>::max()),
        Table::value<quint8>(
            QStringLiteral("MaxSplit"), 4, [](const Vortaq &p) { return p.m_engine->MaxSplit(); },
            [](Vortaq &p, quint8 v) { p.m_engine->setMaxSplit(v); })
            .within(1, 6),
        Table::member(QStringLiteral("VisualState"), &Vortaq::m_visualState, 0),
        colour(QStringLiteral("BorderColor"), 16711680, &Vortaq::m_borderColor),
        Table::member(QStringLiteral("Appearance"), &Vortaq::m_appearance, 1),
        Table::value<ColourValue>(QStringLiteral("BackColor"), buttonFace, &Vortaq::BackColor,
                                  [](Vortaq &p, ColourValue c) { p.m_surface.setBackColor(c); }),
        Table::member(QStringLiteral("BackStyle"), &Vortaq::m_backStyle, 1),
        Table::member(QStringLiteral("BorderStyle"), &Vortaq::m_borderStyle, 1),
        Table::value<QFont>(QStringLiteral("Font"), &ambientFont, &Vortaq::Font,
                            [](Vortaq &p, const QFont &f) { p.m_surface.setFont(f); }),
        // The panel's text colour first, then the address line's from it: that is where the
        // value is read back from.
        Table::value<ColourValue>(QStringLiteral("ForeColor"), buttonText, &Vortaq::ForeColor,
                                  [](Vortaq &p, ColourValue c) {
                                      p.m_surface.setForeColor(c);
                                      p.m_lblURL->setForeColor(p.m_surface.ForeColor());
                                  }),
        colour(QStringLiteral("ProgressBorder"), 16744576, &Vortaq::m_progressBorder),
        colour(QStringLiteral("ProgressFill"), 16761087, &Vortaq::m_progressFill),
        colour(QStringLiteral("ProgressBack"), 16732240, &Vortaq::m_progressBack),
        // The caption bar's own text, its six blanks included.
        Table::value<QString>(
            QStringLiteral("Caption"), QStringLiteral("Label1"),
            [](const Vortaq &p) { return p.m_lblCAP->text(); },
            [](Vortaq &p, const QString &t) { p.m_lblCAP->setText(t); }),
        Table::value<ColourValue>(QStringLiteral("CaptionForeColor"), buttonText,
                                  &Vortaq::CaptionForeColor,
                                  [](Vortaq &p, ColourValue c) {
                                      // Assigned directly, as setCaptionForeColor would also call
                                      // changed during a load. The colours are applied right here
                                      // because ReadProperties has no call of its own for them.
                                      p.m_captionFore = c;
                                      p.applyCaptionColours();
                                  }),
        Table::value<ColourValue>(QStringLiteral("CaptionBackColor"), buttonFace,
                                  &Vortaq::CaptionBackColor,
                                  [](Vortaq &p, ColourValue c) {
                                      // Same path as the text colour. Loading both colours
                                      // therefore runs applyCaptionColours twice, the first time
                                      // with the other colour still at its earlier value.
                                      p.m_captionBack = c;
                                      p.applyCaptionColours();
                                  }),
        Table::value<QFont>(QStringLiteral("CaptionFont"), &ambientFont, &Vortaq::CaptionFont,
                            [](Vortaq &p, const QFont &f) {
                                p.m_captionFont = f;
                                // The label gets the font together with the field; ReadProperties
                                // still calls ApplyCaptionFont once everything is read.
                                p.m_lblCAP->setFont(f);
                            }),
        Table::value<bool>(QStringLiteral("Enabled"), true, &Vortaq::Enabled,
                           [](Vortaq &p, bool on) { p.QWidget::setEnabled(on); }),
    };
    return table;
}

// Names the same twenty keys as the table but in another order: MaxConTry stands second there and
// last here. A property added to the table has to be considered in this list too.
void Vortaq::ReadProperties(const PropertyBag &bag)
{
    storedProperties().read(
        bag, *this,
        {u"ProgBar_ID",       u"SplitMinSize",     u"MaxSplit",     u"VisualState",  u"BorderColor",
         u"Appearance",       u"BackColor",        u"BackStyle",    u"BorderStyle",  u"Font",
         u"ForeColor",        u"ProgressBorder",   u"ProgressFill", u"ProgressBack", u"Caption",
         u"CaptionForeColor", u"CaptionBackColor", u"CaptionFont",  u"Enabled",      u"MaxConTry"});
    // The table has replaced values without their setters, so what is derived from them is rebuilt
    // from here on. This has to follow the read, or the texture, fonts and colours would be those
    // of the old values.
    LoadProgressTexture();
    ApplyFont();
    ApplyBackColor();
    ApplyForeColor();
    ApplyCaptionFont();
    // The height follows the stored state; the buttons stay those of an open panel until the
    // host sets VisualState, and the heading formats come with the host's BorderColor.
    LayoutPanel();
    // The stored caption includes its indent, which the tag leaves out. A text no longer than the
    // indent gives an empty tag.
    m_captionTag = m_lblCAP->text().mid(CaptionIndent);
}

// Goes through the table's getters, so ForeColor is taken from the address label and Caption is
// written with its leading blanks, ready for ReadProperties to put back unchanged.
void Vortaq::WriteProperties(PropertyBag &bag) const
{
    storedProperties().write(bag, *this);
}

// ---- the engine, reached through the panel -----------------------------------------------

QString Vortaq::UrlAddress() const
{
    return m_engine->UrlAddress();
}

// The address lives in the engine and is not in storedProperties, so a host that wants it back
// after a reload has to set it again. The same holds for the local path, port, data folder,
// timeout and agent.
void Vortaq::setUrlAddress(const QString &url)
{
    m_engine->setUrlAddress(url);
}

QString Vortaq::LocalFilePath() const
{
    return m_engine->LocalFilePath();
}

void Vortaq::setLocalFilePath(const QString &path)
{
    m_engine->setLocalFilePath(path);
}

qint32 Vortaq::RemotePort() const
{
    return m_engine->RemotePort();
}

void Vortaq::setRemotePort(qint32 port)
{
    m_engine->setRemotePort(port);
}

QString Vortaq::DataDir() const
{
    return m_engine->DataDir();
}

void Vortaq::setDataDir(const QString &folder)
{
    m_engine->setDataDir(folder);
}

quint8 Vortaq::MaxSplit() const
{
    return m_engine->MaxSplit();
}

// Takes an int and does not narrow it here: as a quint8, 257 would turn into 1 and look like a
// valid count. The table accepts 1 to 6 for the stored value.
void Vortaq::setMaxSplit(int value)
{
    m_engine->setMaxSplit(value);
}

qint32 Vortaq::SplitMinSize() const
{
    return m_engine->SplitMinSize();
}

void Vortaq::setSplitMinSize(qint32 kilobytes)
{
    m_engine->setSplitMinSize(kilobytes);
}

quint8 Vortaq::MaxConTry() const
{
    return m_engine->MaxConTry();
}

void Vortaq::setMaxConTry(quint8 value)
{
    m_engine->setMaxConTry(value);
}

qint32 Vortaq::ConnectTimeout() const
{
    return m_engine->ConnectTimeout();
}

// The parameter is a qint16 although the getter returns a qint32, so 32767 seconds is the longest
// timeout that can be passed in.
void Vortaq::setConnectTimeout(qint16 seconds)
{
    m_engine->setConnectTimeout(seconds);
}

// Both parts go to the engine as one value, so a new user is never paired with the previous
// password. Neither is in storedProperties, so WriteProperties does not put them in the bag.
void Vortaq::setCredentials(const QString &user, const QString &password)
{
    m_engine->setCredentials(Credentials{user, password});
}

QString Vortaq::AgentID() const
{
    return m_engine->AgentID();
}

void Vortaq::setAgentID(const QString &agent)
{
    m_engine->setAgentID(agent);
}

DownloadSettings Vortaq::Settings() const
{
    return m_engine->settings();
}

bool Vortaq::ApplySettings(const DownloadSettings &settings)
{
    return m_engine->apply(settings);
}

qint64 Vortaq::SpeedLimitRate() const
{
    return m_engine->settings().LimitRate;
}

// Changes one field of a full copy of the settings and applies the whole, so the other settings
// keep their current values. A negative rate becomes 0: -5 is applied as 0. A caller that needs to
// know whether the settings were accepted uses ApplySettings, which returns the engine's answer.
void Vortaq::setSpeedLimitRate(qint64 bytesPerSecond)
{
    DownloadSettings settings = m_engine->settings();
    settings.LimitRate = qMax<qint64>(bytesPerSecond, 0);
    m_engine->apply(settings);
}

void Vortaq::AskSpeedLimit()
{
    // The test is on whether there is an answer, not on its value: a rate of 0 is still applied,
    // while an empty optional leaves the present limit alone. m_prompt is dereferenced unchecked
    // and must be set before this is called.
    if (const std::optional<qint64> rate = SpeedLimit::Ask(
            *m_prompt, QStringLiteral("Speed limit of this download (200k, 1.5M); empty for none:"),
            SpeedLimitRate()))
        setSpeedLimitRate(*rate);
}

QString Vortaq::defAgent() const
{
    return DownloadEngine::defAgent();
}

int Vortaq::State() const
{
    return m_engine->State();
}

bool Vortaq::IsActive() const
{
    return m_engine->IsActive();
}

QString Vortaq::status() const
{
    return m_engine->status();
}

qint64 Vortaq::GetTotalSize() const
{
    return m_engine->GetTotalSize();
}

qint64 Vortaq::GetDoneSize() const
{
    return m_engine->GetDoneSize();
}

void Vortaq::StartDownload()
{
    m_engine->StartDownload();
    openWhenRunning();
}

// The result is kept while the panel is opened. Whether it opens depends on IsActive, not on the
// number returned.
int Vortaq::DownloadByURL(const QString &URlStr)
{
    const int result = m_engine->DownloadByURL(URlStr);
    openWhenRunning();
    return result;
}

int Vortaq::DownloadLink(const QString &url, const HttpRequest::LinkHeaders &headers,
                         const QString &suggestedName)
{
    return m_engine->DownloadLink(url, headers, suggestedName);
}

void Vortaq::StopDownload()
{
    m_engine->StopDownload();
}

void Vortaq::DropDownload()
{
    m_engine->DropDownload();
}

void Vortaq::PauseNow()
{
    m_engine->PauseNow();
}

void Vortaq::ResumeNow()
{
    m_engine->ResumeNow();
    openWhenRunning();
}

void Vortaq::ResumeDownload(const QString &ConfFile)
{
    m_engine->ResumeDownload(ConfFile);
    openWhenRunning();
}

// Must be called after the engine call, because it asks the engine whether anything is running
// now. With state 2 and an active engine the panel goes to 0; if the start came to nothing, it
// stays collapsed. An open panel is skipped, so the host gets no needless VisualState report and
// the layout is not redone.
void Vortaq::openWhenRunning()
{
    // A download in a collapsed panel would run out of sight.
    if (m_engine->IsActive() && m_visualState != 0)
        setVisualState(0);
}

QString Vortaq::RunningSession() const
{
    return m_engine->RunningSession();
}

QString Vortaq::EndReason() const
{
    return m_engine->EndReason();
}

bool Vortaq::EndedForGood() const
{
    return m_engine->EndedForGood();
}

QString Vortaq::GetConfFileName()
{
    return m_engine->GetConfFileName();
}

// Gives direct access to the engine. A download started through this reference bypasses the
// openWhenRunning calls made by the methods above.
DownloadEngine &Vortaq::engine()
{
    return *m_engine;
}

const DownloadEngine &Vortaq::engine() const
{
    return *m_engine;
}

// ---- visual properties, in the order the panel declares them ------------------------------

void Vortaq::setAppearance(qint16 value)
{
    m_appearance = value;
    changed(QStringLiteral("Appearance"));
}

ColourValue Vortaq::BackColor() const
{
    return m_surface.BackColor();
}

void Vortaq::setBackColor(ColourValue value)
{
    // The surface holds this colour and there is no field for it, so it has to be set before
    // ApplyBackColor and DrawFrame run.
    m_surface.setBackColor(value);
    changed(QStringLiteral("BackColor"));
    ApplyBackColor();
    DrawFrame();
}

void Vortaq::setBackStyle(qint16 value)
{
    m_backStyle = value;
    changed(QStringLiteral("BackStyle"));
}

void Vortaq::setBorderStyle(qint16 value)
{
    m_borderStyle = value;
    changed(QStringLiteral("BorderStyle"));
    // Asks Qt for a repaint later, so several changes in a row can end in a single paint event.
    update();
}

QFont Vortaq::Font() const
{
    return m_surface.font();
}

void Vortaq::setFont(const QFont &font)
{
    m_surface.setFont(font);
    changed(QStringLiteral("Font"));
    // The font is applied before the layout is redone, since a new font can change the room the
    // texts need.
    ApplyFont();
    LayoutPanel();
}

ColourValue Vortaq::ForeColor() const
{
    // Read from the address label, not from the surface that setForeColor writes to. That is why
    // the table's setter for loading updates both.
    return m_lblURL->ForeColor();
}

void Vortaq::setForeColor(ColourValue value)
{
    m_surface.setForeColor(value);
    changed(QStringLiteral("ForeColor"));
    ApplyForeColor();
}

ColourValue Vortaq::ProgressBorder() const
{
    return m_progressBorder;
}

void Vortaq::setProgressBorder(ColourValue value)
{
    // The field is set first because DrawAllProgress gets no colour passed in. The fill and back
    // colours below follow the same order.
    m_progressBorder = value;
    changed(QStringLiteral("ProgressBorder"));
    DrawAllProgress(true);
}

ColourValue Vortaq::ProgressFill() const
{
    return m_progressFill;
}

void Vortaq::setProgressFill(ColourValue value)
{
    m_progressFill = value;
    changed(QStringLiteral("ProgressFill"));
    DrawAllProgress(true);
}

ColourValue Vortaq::ProgressBack() const
{
    return m_progressBack;
}

void Vortaq::setProgressBack(ColourValue value)
{
    m_progressBack = value;
    changed(QStringLiteral("ProgressBack"));
    DrawAllProgress(true);
}

quint8 Vortaq::ProgBar_ID() const
{
    return m_progBarID;
}

// An unknown style is ignored without a report to the host. The check is made on the int, before
// narrowing: -1 is refused here, whereas as a quint8 it would be 255.
void Vortaq::setProgBar_ID(int style)
{
    if (style < 0 || style > ProgressTextures::LastStyle)
        return;
    m_progBarID = quint8(style);
    changed(QStringLiteral("ProgBar_ID"));
    // The new texture has to be loaded before the meters are redrawn, or they would be painted
    // with the old one.
    LoadProgressTexture();
    for (int i = 0; i < splitCount(); ++i)
        UpdateSplitMeter(i, true);
}

// The label's text is the caption's storage, and this undoes the indent that setCaption adds. With
// six blanks, "File" is held as ten characters and comes back as "File".
QString Vortaq::Caption() const
{
    return m_lblCAP->text().mid(CaptionIndent);
}

void Vortaq::setCaption(const QString &caption)
{
    m_lblCAP->setText(QString(CaptionIndent, u' ') + caption);
    changed(QStringLiteral("Caption"));
}

ColourValue Vortaq::CaptionForeColor() const
{
    return m_captionFore;
}

void Vortaq::setCaptionForeColor(ColourValue value)
{
    m_captionFore = value;
    changed(QStringLiteral("CaptionForeColor"));
    applyCaptionColours();
}

ColourValue Vortaq::CaptionBackColor() const
{
    return m_captionBack;
}

void Vortaq::setCaptionBackColor(ColourValue value)
{
    m_captionBack = value;
    changed(QStringLiteral("CaptionBackColor"));
    applyCaptionColours();
    // The background reaches the drawn frame as well, a step the caption's text colour does
    // without.
    DrawFrame();
}

QFont Vortaq::CaptionFont() const
{
    return m_captionFont;
}

void Vortaq::setCaptionFont(const QFont &font)
{
    m_captionFont = font;
    changed(QStringLiteral("CaptionFont"));
    ApplyCaptionFont();
    LayoutPanel();
}

void Vortaq::setEnabled(bool on)
{
    // The base class is named on purpose: an unqualified call would enter this method again
    // without end.
    QWidget::setEnabled(on);
    changed(QStringLiteral("Enabled"));
}

ColourValue Vortaq::BorderColor() const
{
    return m_borderColor;
}

void Vortaq::setBorderColor(ColourValue value)
{
    m_borderColor = value;
    changed(QStringLiteral("BorderColor"));
    // The label formats are refreshed along with the frame, so a change of border colour reaches
    // both.
    ApplyLabelFormats();
    DrawFrame();
}

qint32 Vortaq::VisualState() const
{
    return m_visualState;
}

void Vortaq::setVisualState(qint32 state)
{
    // Stored without a range check, and before ApplyVisualState, which takes no argument and so
    // has to find the state in the panel.
    m_visualState = state;
    changed(QStringLiteral("VisualState"));
    ApplyVisualState();
}

// Copies colours, progress style and fonts. The caption's text, VisualState, BorderColor, the
// border and back styles and the engine's settings stay as they are in this panel.
void Vortaq::CloneLook(const Vortaq &AttribHolder)
{
    setForeColor(AttribHolder.ForeColor());
    setBackColor(AttribHolder.BackColor());
    setCaptionForeColor(AttribHolder.CaptionForeColor());
    setCaptionBackColor(AttribHolder.CaptionBackColor());
    setProgressBack(AttribHolder.ProgressBack());
    setProgressFill(AttribHolder.ProgressFill());
    setProgressBorder(AttribHolder.ProgressBorder());
    setProgBar_ID(AttribHolder.ProgBar_ID());
    // Each of the two font setters redoes the layout, so the panel is laid out twice here.
    setFont(AttribHolder.Font());
    setCaptionFont(AttribHolder.CaptionFont());
}
