/*
 * Provides the common part of an about box: its labels, its texts and the way clicks close it.
 * createLabels has to run before setTitle, setVersion or setWarning, because the label pointers
 * are null until then. Clicks take two paths: those on a registered child widget go through
 * eventFilter, those on the bare window arrive in mouseReleaseEvent. Both paths end in close().
 */
#include "controls/AboutDialog.h"

#include "platform/Twips.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVersionNumber>

namespace {

constexpr int WidthTwips = 4860;
constexpr int HeightTwips = 2355;
constexpr int MinWarningHeight = 30;
// Name of the dynamic property that keepClicks sets and eventFilter reads; it tells the two kinds
// of filtered widget apart.
constexpr char KeepsClicks[] = "vortaqKeepsClicks";

} // namespace

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setFixedSize(Twips::toPixels(WidthTwips), Twips::toPixels(HeightTwips));
    setSizeGripEnabled(false);
}

QString AboutDialog::applicationVersionText()
{
    // Parts that the version string lacks count as 0, so "1.4" gives "Version 1.4.0" and an unset
    // version gives "Version 0.0.0".
    const QVersionNumber v = QVersionNumber::fromString(QCoreApplication::applicationVersion());
    return QStringLiteral("Version %1.%2.%3")
        .arg(v.majorVersion())
        .arg(v.minorVersion())
        .arg(v.microVersion());
}

QString AboutDialog::authorContact()
{
    return QStringLiteral("The Vortaq developers\n"
                          "vortaq-dev@example.org\n"
                          "http://vortaq.example.org/");
}

QLabel *AboutDialog::makeLabel(QWidget *parent, const QFont &font, ColourValue colour)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTextColour(label, colour);
    return label;
}

void AboutDialog::setTextColour(QLabel *label, ColourValue colour)
{
    // Works on a copy of the label's palette, so only the text colour changes and the other roles
    // stay as they are.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Colour::toQColor(colour, pal));
    label->setPalette(pal);
}

void AboutDialog::createLabels(const QFont &titleFont, const QFont &warningFont)
{
    // The shadow is created first so that the title is drawn over it.
    m_shadow = makeLabel(this, titleFont, Colour::White);
    m_shadow->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_title = makeLabel(this, titleFont, 8388608u);
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    QFont versionFont(QStringLiteral("Arial"));
    versionFont.setPointSizeF(8.25);
    versionFont.setBold(true);
    m_version = makeLabel(this, versionFont, Colour::Black);
    m_version->setText(applicationVersionText());

    QFont authorFont(QStringLiteral("Arial"));
    authorFont.setPointSizeF(8.25);
    m_author = makeLabel(this, authorFont, Colour::Black);
    m_author->setText(authorContact());
    m_author->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_warning = makeLabel(this, warningFont, Colour::Black);
    m_warning->setWordWrap(true);
    m_warning->setAutoFillBackground(true);
    m_warning->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    for (QLabel *label : {m_shadow, m_title, m_version, m_author, m_warning})
        closeOnClick(label);
}

void AboutDialog::setTitle(const QString &newTitle)
{
    // Title and shadow are separate labels with the same text; changing one alone would leave the
    // old words showing behind the new.
    m_title->setText(newTitle);
    m_shadow->setText(newTitle);
}

void AboutDialog::setVersion(const QString &newVS)
{
    m_version->setText(newVS);
}

void AboutDialog::setWarning(const QString &mWarn, ColourValue BackCol, ColourValue ForeCol)
{
    // Only hides the strip: the old text, colours and place stay in the label until the next
    // non-empty warning replaces them.
    if (mWarn.isEmpty()) {
        m_warning->hide();
        return;
    }
    // The text has to be set before heightForWidth is asked below, since the height depends on how
    // this text wraps.
    m_warning->setText(mWarn);
    QPalette pal = m_warning->palette();
    pal.setColor(QPalette::Window, Colour::toQColor(BackCol, pal));
    pal.setColor(QPalette::WindowText, Colour::toQColor(ForeCol, pal));
    m_warning->setPalette(pal);
    // Across the bottom, as tall as the wrapped text needs (fonts differ between systems).
    const int h = qMax(MinWarningHeight, m_warning->heightForWidth(width()));
    // The strip grows upwards from the bottom edge: in a window 150 pixels high, a text that needs
    // 45 starts at y = 105, while a short one still gets 30 and starts at 120.
    m_warning->setGeometry(0, height() - h, width(), h);
    m_warning->show();
}

void AboutDialog::closeOnClick(QWidget *widget)
{
    widget->installEventFilter(this);
}

void AboutDialog::keepClicks(QWidget *widget)
{
    // The property outranks closeOnClick: a widget given to both methods keeps its clicks, because
    // eventFilter looks at the property first.
    widget->setProperty(KeepsClicks, true);
    widget->installEventFilter(this);
}

bool AboutDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Answering true for the button events stops them here; otherwise an unhandled release would
    // travel on to the window and close it. Other events, such as painting and moves, get false
    // and reach the widget as usual.
    if (watched->property(KeepsClicks).toBool()) {
        const QEvent::Type type = event->type();
        return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
               type == QEvent::MouseButtonDblClick;
    }
    // The box closes on the release, not on the press, and only for the left button. Returning
    // true ends the event here, so the window's own mouseReleaseEvent does not handle the same
    // click again.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        close();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void AboutDialog::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        close();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

void AboutDialog::keyPressEvent(QKeyEvent *event)
{
    // A click is the one way to close the box; QDialog would close it on Escape too.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
