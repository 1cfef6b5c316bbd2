/*
 * Builds the about box of the control library: three icons, a title with a shadow, version, author
 * and warning texts, and a square outline that marks one icon. The constructor lays everything out
 * and marks icon 0; open() then applies the caller's index and title and shows the box. Icon
 * positions double as the marker's positions, so the icons must exist before SetShape runs.
 */
#include "controls/frmAbt.h"

#include "controls/ControlIcons.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

namespace {

constexpr ColourValue ShapeColour = 8454143u; // light yellow
constexpr int ShapeWidth = 2;
constexpr int IconSize = 32;

// The marking square: a 2-pixel outline that lets clicks through to the icon below.
class ShapeOutline final : public QWidget
{
public:
    explicit ShapeOutline(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without a background of its own the widget leaves its middle unpainted, so the icon
        // shows through the outline.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor c = Colour::toQColor(ShapeColour, palette());
        const QRect r = rect();
        p.fillRect(QRect(r.left(), r.top(), r.width(), ShapeWidth), c);
        // bottom() is the last row inside the rectangle, hence the + 1: for a height of 32 it is
        // 31, and the bar starts at 30 and fills rows 30 and 31. The right edge works the same
        // way.
        p.fillRect(QRect(r.left(), r.bottom() - ShapeWidth + 1, r.width(), ShapeWidth), c);
        p.fillRect(QRect(r.left(), r.top(), ShapeWidth, r.height()), c);
        p.fillRect(QRect(r.right() - ShapeWidth + 1, r.top(), ShapeWidth, r.height()), c);
    }
};

} // namespace

frmAbt::frmAbt(QWidget *parent) : AboutDialog(parent)
{
    setWindowTitle(QStringLiteral("About"));

    QFont titleFont(QStringLiteral("Courier New"));
    titleFont.setPointSizeF(20.25);
    titleFont.setBold(true);
    titleFont.setItalic(true);
    titleFont.setUnderline(true);

    QFont warningFont(QStringLiteral("MS Sans Serif"));
    // Where this font is not installed, the hint steers Qt to another sans-serif one.
    warningFont.setStyleHint(QFont::SansSerif);
    warningFont.setPointSizeF(8.25);
    warningFont.setBold(true);

    createLabels(titleFont, warningFont);

    // Icon 0 on top, icons 1 and 2 below it to the left and to the right.
    const QPoint places[] = {QPoint(30, 42), QPoint(10, 80), QPoint(50, 80)};
    const QPixmap pictures[] = {ControlIcons::panelIcon(), ControlIcons::logIcon(),
                                ControlIcons::checkBoxIcon()};
    const QString tips[] = {QStringLiteral("Vortaq"), QStringLiteral("Logger"),
                            QStringLiteral("FlatCheckBox")};
    // The three arrays run in parallel, and the loop index is also the number that SetShape and
    // icon() take.
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(this);
        label->setPixmap(pictures[i]);
        label->setGeometry(QRect(places[i], QSize(IconSize, IconSize)));
        label->setToolTip(tips[i]);
        closeOnClick(label);
        m_icons[size_t(i)] = label;
    }
    m_shape = new ShapeOutline(this);
    m_shape->resize(IconSize, IconSize);
    // The outline must stay above the icons, or the marked one would cover it.
    m_shape->raise();

    // The shadow sits 90 twips (6 pixels) left of the title.
    titleLabel()->setGeometry(6, 2, width() - 6, 38);
    titleShadowLabel()->setGeometry(0, 2, width() - 6, 38);
    // The rightmost icon ends at 50 + 32 = 82, so text starting at 98 clears it; the width leaves
    // 6 pixels free on the right.
    versionLabel()->setGeometry(98, 46, width() - 104, 16);
    authorLabel()->setGeometry(98, 66, width() - 104, 48);

    setTitle(QGuiApplication::applicationDisplayName());
    setWarning(QStringLiteral(" Warning: These controls has been released for testing    only and "
                              "should not be used for commercial projects."),
               8421504u, 16777152u);
    SetShape(0);
}

// Returns at once, without waiting for the box to close. The box deletes itself on closing, so the
// returned pointer must not be used after that. An empty title keeps the application's display
// name set by the constructor.
frmAbt *frmAbt::open(QWidget *owner, int Index, const QString &title)
{
    auto *box = new frmAbt(owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->SetShape(Index);
    if (!title.isEmpty())
        box->setTitle(title);
    box->show();
    return box;
}

QString frmAbt::LibraryName()
{
    return QStringLiteral("Vortaq Controls");
}

QLabel *frmAbt::icon(int index) const
{
    return index >= 0 && index < 3 ? m_icons[size_t(index)] : nullptr;
}

void frmAbt::SetShape(int Index)
{
    // An index outside 0 to 2 leaves the marker where it is, so open() with index 7 still marks
    // icon 0.
    if (Index < 0 || Index > 2)
        return;
    m_shape->move(m_icons[size_t(Index)]->pos());
}

void frmAbt::showEvent(QShowEvent *event)
{
    AboutDialog::showEvent(event);
    // Centred on the screen, whoever the owner is.
    QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // The frame rectangle includes the title bar and borders, so the whole window is centred
        // in the area the desktop leaves free, not just its contents.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}
