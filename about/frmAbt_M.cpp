/*
 * Builds an about box on top of AboutDialog, whose title, version and author labels are placed
 * here beside two pictures, a caption and a bug-report line. Text added here is given to
 * closeOnClick() and the pictures to keepClicks(), which decides what a click on them does.
 * Positions are worked out once, from the width at construction, and setAboutPicture() later
 * changes only the large picture.
 */
#include "about/frmAbt_M.h"

#include "about/ProgramPicture.h"

#include <QLabel>

namespace {

constexpr int PictureSize = 64;
constexpr int IconSize = 32;

QFont arial(double points, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace

frmAbt_M::frmAbt_M(QWidget *parent) : AboutDialog(parent)
{
    setWindowTitle(QStringLiteral("About"));

    QFont titleFont(QStringLiteral("Times New Roman"));
    titleFont.setPointSizeF(20.25);
    titleFont.setBold(true);
    titleFont.setUnderline(true);
    createLabels(titleFont, arial(8.25, true));

    m_picture = new QLabel(this);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setPixmap(programPicture(PictureSize));
    m_picture->setGeometry(10, 8, PictureSize, PictureSize);
    // Only a click on the window or on a label closes this box; the pictures keep theirs.
    keepClicks(m_picture);

    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setPixmap(programPicture(IconSize));
    // Centred under the large picture: 10 + 64 / 2 and 26 + 32 / 2 are both 42.
    m_icon->setGeometry(26, 82, IconSize, IconSize);
    keepClicks(m_icon);

    QFont captionFont = arial(9, true);
    captionFont.setUnderline(true);
    m_authorCaption = makeLabel(this, captionFont, Colour::Blue);
    m_authorCaption->setText(QStringLiteral("Author:"));
    closeOnClick(m_authorCaption);

    m_bugs = makeLabel(this, arial(8.25, false), Colour::Black);
    m_bugs->setText(QStringLiteral("Please report bugs to vortaq-dev@example.org"));
    closeOnClick(m_bugs);

    // The widths taken from width() leave 4 pixels free at the right edge: 82 + (width() - 86) is
    // width() - 4.
    titleLabel()->setGeometry(82, 2, width() - 86, 38);
    versionLabel()->setGeometry(86, 42, width() - 90, 16);
    // The 0 is provisional: the move() below sets the row from the author label's.
    m_authorCaption->setGeometry(86, 0, 50, 18);
    authorLabel()->setGeometry(140, 62, width() - 144, 46);
    m_bugs->setGeometry(86, 108, width() - 90, 16);

    // At load the shadow goes one pixel right of and below the title, and the caption lines
    // up with the contact it names.
    titleShadowLabel()->setGeometry(titleLabel()->geometry().translated(1, 1));
    m_authorCaption->move(m_authorCaption->x(), authorLabel()->y());

    setTitle(QStringLiteral("Vortaq "));
    setWarning(QStringLiteral(" Warning: These controls have been released for beeta         "
                              "testing only and not intended for commercial use. "),
               8421504u, 14737632u);
}

// The label keeps its 64 x 64 size and does not scale, so a larger picture shows only its middle.
void frmAbt_M::setAboutPicture(const QPixmap &mpic)
{
    m_picture->setPixmap(mpic);
}
