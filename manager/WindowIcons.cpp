/*
 * Draws small pictures in code and hands them out by a text key. The helpers paint shared shapes,
 * drawings() pairs each key with a function that combines them, Image runs that function on a
 * scaled painter, and Icon collects the result at two sizes. Later shapes cover earlier ones, so
 * the order inside a drawing matters. The helpers leave their pen and brush set on the painter, so
 * a drawing has to choose its own before it adds to them. An unknown key gives a null image and an
 * empty icon rather than an error.
 */
#include "manager/WindowIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <functional>

namespace WindowIcons {

namespace {

// Every picture is drawn on a 16 x 16 grid and scaled to the size asked for.
using Drawing = std::function<void(QPainter &)>;

const QColor outline(64, 64, 64);

// The sheet's outline cuts off the corner at (13, 1), and the grey triangle just inside the cut
// looks like paper folded over. The grey brush stays set afterwards.
void page(QPainter &p, const QColor &paper = QColor(255, 255, 255))
{
    QPolygonF sheet;
    sheet << QPointF(3, 1) << QPointF(10, 1) << QPointF(13, 4) << QPointF(13, 15) << QPointF(3, 15);
    p.setPen(QPen(outline, 0.8));
    p.setBrush(paper);
    p.drawPolygon(sheet);
    QPolygonF fold;
    fold << QPointF(10, 1) << QPointF(10, 4) << QPointF(13, 4);
    p.setBrush(QColor(210, 210, 210));
    p.drawPolygon(fold);
}

// The first line lies at 6.5, below the fold, and the others follow 2 apart. Five lines end at
// 14.5, just above the sheet's edge at 15; a sixth would fall outside the grid.
void lines(QPainter &p, const QColor &colour, double from, double to, int count)
{
    p.setPen(QPen(colour, 1.0));
    for (int i = 0; i < count; ++i) {
        const double y = 6.5 + 2.0 * i;
        p.drawLine(QPointF(from, y), QPointF(to, y));
    }
}

void folder(QPainter &p, bool open)
{
    p.setPen(QPen(QColor(140, 100, 0), 0.8));
    p.setBrush(QColor(240, 200, 60));
    QPolygonF back;
    back << QPointF(1, 3) << QPointF(6, 3) << QPointF(7, 5) << QPointF(15, 5) << QPointF(15, 14)
         << QPointF(1, 14);
    p.drawPolygon(back);
    p.setBrush(QColor(255, 225, 110));
    // Drawn over the back, which stays visible only at its top with the tab. The open front has
    // its upper edge moved 2 to the right of its lower one, 3 to 16 over 1 to 14, so it seems to
    // tilt forward.
    QPolygonF front;
    if (open)
        front << QPointF(3, 8) << QPointF(16, 8) << QPointF(14, 14) << QPointF(1, 14);
    else
        front << QPointF(1, 7) << QPointF(15, 7) << QPointF(15, 14) << QPointF(1, 14);
    p.drawPolygon(front);
}

void bubble(QPainter &p, const QColor &fill, const QColor &mark, const QString &text)
{
    p.setPen(QPen(outline, 0.8));
    p.setBrush(fill);
    QPainterPath path;
    path.addRoundedRect(QRectF(1, 1.5, 14, 10), 4, 4);
    QPolygonF tail;
    tail << QPointF(4, 10) << QPointF(3, 15) << QPointF(8, 10.5);
    path.addPolygon(tail);
    // Merges the rounded box and the tail into one outline. Unmerged, the edges would show inside
    // the bubble, and the path's odd-even filling would leave a hole where the two overlap.
    p.drawPath(path.simplified());
    QFont font(QStringLiteral("DejaVu Sans"));
    // In pixels, not points, so that the text grows with the painter's scale and doesn't depend on
    // the screen's resolution.
    font.setPixelSize(9);
    font.setBold(true);
    p.setFont(font);
    p.setPen(mark);
    p.drawText(QRectF(1, 1.5, 14, 10), Qt::AlignCenter, text);
}

void window(QPainter &p, const QColor &bar)
{
    p.setPen(QPen(outline, 0.8));
    p.setBrush(QColor(250, 250, 250));
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    p.setBrush(bar);
    // Drawn after the frame, to cover its top 3 units.
    p.drawRect(QRectF(1.5, 2.5, 13, 3));
}

void cylinder(QPainter &p, const QColor &colour)
{
    p.setPen(QPen(outline, 0.8));
    p.setBrush(colour);
    p.drawRect(QRectF(3, 4, 10, 9));
    p.drawEllipse(QRectF(3, 10.5, 10, 4));
    // A patch without an outline hides most of the seam between the body and the bottom ellipse.
    // It runs from 3.4 to 12.6, which spares the side lines at 3 and 13: half of their 0.8 width
    // reaches inwards.
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(3.4, 11, 9.2, 2));
    p.setPen(QPen(outline, 0.8));
    p.setBrush(colour.lighter(130));
    // The lid comes last, so that it covers the body's straight upper edge at 4.
    p.drawEllipse(QRectF(3, 2, 10, 4));
}

// With up false the arrow points left, not down.
void arrow(QPainter &p, const QColor &colour, bool up)
{
    QPolygonF shape;
    if (up)
        shape << QPointF(8, 1.5) << QPointF(14, 8) << QPointF(10.5, 8) << QPointF(10.5, 14.5)
              << QPointF(5.5, 14.5) << QPointF(5.5, 8) << QPointF(2, 8);
    else
        shape << QPointF(1.5, 8) << QPointF(8, 2) << QPointF(8, 5.5) << QPointF(14.5, 5.5)
              << QPointF(14.5, 10.5) << QPointF(8, 10.5) << QPointF(8, 14);
    p.setPen(QPen(colour.darker(160), 0.8));
    p.setBrush(colour);
    p.drawPolygon(shape);
}

void plug(QPainter &p, const QColor &colour, bool joined)
{
    p.setPen(QPen(outline, 0.8));
    p.setBrush(colour);
    // The gap is taken from the inner ends only, so the outer edges stay at 1 and 15. Joined, the
    // blocks end at 6 and begin at 10; apart, they end at 5 and begin at 11.
    const double gap = joined ? 0 : 2;
    p.drawRect(QRectF(1, 5, 5 - gap / 2, 6));
    p.drawRect(QRectF(10 + gap / 2, 5, 5 - gap / 2, 6));
    p.setPen(QPen(outline, 1.2));
    p.drawLine(QPointF(6 - gap / 2, 6.5), QPointF(8, 6.5));
    p.drawLine(QPointF(6 - gap / 2, 9.5), QPointF(8, 9.5));
    // The prongs reach from the left block to the middle at 8. Only a joined plug gets the second
    // half up to 10; otherwise a space of 3 stays open before the right block.
    if (joined) {
        p.drawLine(QPointF(8, 6.5), QPointF(10, 6.5));
        p.drawLine(QPointF(8, 9.5), QPointF(10, 9.5));
    }
}

// The three faces meet at (10, 6); a lighter top and a darker side make it look lit from above.
// The front spans 2 to 10 across and 6 to 15 down, so a mark centred on it belongs at (6, 10.5).
void box(QPainter &p, const QColor &colour)
{
    p.setPen(QPen(outline, 0.8));
    p.setBrush(colour);
    QPolygonF front;
    front << QPointF(2, 6) << QPointF(10, 6) << QPointF(10, 15) << QPointF(2, 15);
    p.drawPolygon(front);
    p.setBrush(colour.lighter(130));
    QPolygonF top;
    top << QPointF(2, 6) << QPointF(6, 2) << QPointF(14, 2) << QPointF(10, 6);
    p.drawPolygon(top);
    p.setBrush(colour.darker(130));
    QPolygonF side;
    side << QPointF(10, 6) << QPointF(14, 2) << QPointF(14, 11) << QPointF(10, 15);
    p.drawPolygon(side);
}

// The text is 5 units high to fit the plate of 6.5, which leaves room for about two characters.
void badge(QPainter &p, const QColor &colour, const QString &text)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(0.5, 8.5, 10, 6.5), 1.5, 1.5);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(5);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0.5, 8.5, 10, 6.5), Qt::AlignCenter, text);
}

// The table is built at the first call and then shared, so the reference stays valid. It is a list
// rather than a hash because Keys returns the names in this order. The keys that
// ResumeRows::IconKey can return are all in it; rename one here and it has to be renamed there
// too.
const QList<QPair<QString, Drawing>> &drawings()
{
    static const QList<QPair<QString, Drawing>> all = {
        {QStringLiteral("leaf"),
         [](QPainter &p) {
             QPainterPath leaf;
             leaf.moveTo(2, 14);
             leaf.cubicTo(2, 5, 7, 2, 14, 2);
             leaf.cubicTo(14, 9, 10, 14, 2, 14);
             p.setPen(QPen(QColor(30, 100, 30), 0.8));
             p.setBrush(QColor(90, 180, 70));
             p.drawPath(leaf);
             // The vein follows the diagonal between the leaf's two ends, (2, 14) and (14, 2), and
             // stops short of the tip.
             p.drawLine(QPointF(2, 14), QPointF(11, 5));
         }},
        {QStringLiteral("root"),
         [](QPainter &p) {
             p.setPen(QPen(outline, 0.8));
             p.setBrush(QColor(200, 200, 200));
             p.drawRoundedRect(QRectF(1, 5, 14, 7), 1.5, 1.5);
             p.setBrush(QColor(60, 200, 60));
             p.drawRect(QRectF(11, 9, 2, 1.2));
             p.setPen(QPen(QColor(120, 120, 120), 0.8));
             p.drawLine(QPointF(3, 9.5), QPointF(9, 9.5));
         }},
        {QStringLiteral("dir"),
         [](QPainter &p) {
             folder(p, false);
         }},
        {QStringLiteral("con"),
         [](QPainter &p) {
             plug(p, QColor(80, 190, 80), true);
         }},
        {QStringLiteral("dis"),
         [](QPainter &p) {
             plug(p, QColor(220, 70, 60), false);
         }},
        {QStringLiteral("open"),
         [](QPainter &p) {
             folder(p, true);
         }},
        {QStringLiteral("up"),
         [](QPainter &p) {
             arrow(p, QColor(70, 130, 230), true);
         }},
        {QStringLiteral("setup"),
         [](QPainter &p) {
             box(p, QColor(90, 140, 220));
             p.setPen(QPen(Qt::white, 1.3));
             p.drawLine(QPointF(6, 8), QPointF(6, 13));
             p.drawLine(QPointF(4, 11), QPointF(6, 13));
             p.drawLine(QPointF(8, 11), QPointF(6, 13));
         }},
        {QStringLiteral("exe"),
         [](QPainter &p) {
             window(p, QColor(40, 80, 180));
         }},
        {QStringLiteral("data"),
         [](QPainter &p) {
             cylinder(p, QColor(90, 150, 220));
         }},
        {QStringLiteral("nodata"),
         [](QPainter &p) {
             cylinder(p, QColor(170, 170, 170));
             p.setPen(QPen(QColor(210, 30, 30), 1.6));
             p.drawLine(QPointF(9, 9), QPointF(15, 15));
             p.drawLine(QPointF(15, 9), QPointF(9, 15));
         }},
        {QStringLiteral("zip"),
         [](QPainter &p) {
             page(p, QColor(250, 235, 180));
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(90, 90, 90));
             // The teeth alternate between 6 and 7 across, at heights 2, 4, 6, 8 and 10; the
             // slider below starts at 12.
             for (int i = 0; i < 5; ++i)
                 p.drawRect(QRectF(i % 2 ? 7 : 6, 2 + 2 * i, 1.5, 1.2));
             p.setBrush(QColor(150, 110, 30));
             p.drawRect(QRectF(5.5, 12, 3, 2.5));
         }},
        {QStringLiteral("upx"),
         [](QPainter &p) {
             window(p, QColor(120, 60, 160));
             p.setPen(QPen(QColor(120, 60, 160), 1.4));
             p.drawLine(QPointF(4, 9.5), QPointF(12, 9.5));
             p.drawLine(QPointF(6, 7.5), QPointF(4, 9.5));
             p.drawLine(QPointF(6, 11.5), QPointF(4, 9.5));
             p.drawLine(QPointF(10, 7.5), QPointF(12, 9.5));
             p.drawLine(QPointF(10, 11.5), QPointF(12, 9.5));
         }},
        {QStringLiteral("txt"),
         [](QPainter &p) {
             page(p);
             lines(p, QColor(90, 90, 90), 5, 11, 5);
         }},
        {QStringLiteral("dll"),
         [](QPainter &p) {
             page(p);
             // A dotted pen this thick breaks the ring into blocks that look like the teeth of a
             // gear.
             p.setPen(QPen(QColor(90, 90, 110), 2.0, Qt::DotLine));
             // Without this the ring would be filled with the grey that page left behind for its
             // fold.
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(8, 10), 3, 3);
             p.setPen(QPen(QColor(90, 90, 110), 1.0));
             p.setBrush(QColor(220, 220, 235));
             p.drawEllipse(QPointF(8, 10), 1.6, 1.6);
         }},
        {QStringLiteral("htm"),
         [](QPainter &p) {
             page(p);
             p.setPen(QPen(QColor(20, 90, 170), 0.8));
             p.setBrush(QColor(120, 190, 250));
             p.drawEllipse(QPointF(8, 10), 4, 4);
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QRectF(6.3, 6, 3.4, 8));
             p.drawLine(QPointF(4, 10), QPointF(12, 10));
         }},
        {QStringLiteral("msi"),
         [](QPainter &p) {
             box(p, QColor(200, 160, 90));
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(40, 120, 210));
             p.drawEllipse(QPointF(6, 10.5), 2.5, 2.5);
         }},
        {QStringLiteral("dat"),
         [](QPainter &p) {
             page(p, QColor(235, 235, 235));
             badge(p, QColor(110, 110, 120), QStringLiteral("01"));
         }},
        {QStringLiteral("qst"),
         [](QPainter &p) {
             bubble(p, QColor(255, 255, 255), QColor(20, 60, 200), QStringLiteral("?"));
         }},
        {QStringLiteral("profile"),
         [](QPainter &p) {
             p.setPen(QPen(QColor(40, 70, 120), 0.8));
             p.setBrush(QColor(110, 150, 210));
             p.drawEllipse(QPointF(8, 5), 3, 3);
             QPainterPath body;
             body.moveTo(2.5, 15);
             body.cubicTo(2.5, 9, 13.5, 9, 13.5, 15);
             body.closeSubpath();
             p.drawPath(body);
         }},
        {QStringLiteral("reply"),
         [](QPainter &p) {
             bubble(p, QColor(255, 250, 200), QColor(0, 120, 40), QString());
             p.setPen(QPen(QColor(0, 120, 40), 1.4));
             // drawPath fills an open curve as if it were closed, so the bubble's brush has to be
             // switched off first.
             p.setBrush(Qt::NoBrush);
             QPainterPath hook;
             hook.moveTo(11.5, 9);
             hook.cubicTo(11.5, 5.5, 8, 5, 5, 5.5);
             p.drawPath(hook);
             p.drawLine(QPointF(5, 5.5), QPointF(7, 3.5));
             p.drawLine(QPointF(5, 5.5), QPointF(7, 7.5));
         }},
        {QStringLiteral("lt"),
         [](QPainter &p) {
             p.setPen(QPen(QColor(150, 120, 0), 0.8));
             p.setBrush(QColor(255, 230, 80));
             p.drawEllipse(QPointF(8, 6.5), 4.5, 4.5);
             p.setBrush(QColor(160, 160, 160));
             p.drawRect(QRectF(6, 11, 4, 3.5));
             p.drawLine(QPointF(6, 12.5), QPointF(10, 12.5));
         }},
    };
    return all;
}

} // namespace

QStringList Keys()
{
    QStringList keys;
    for (const auto &entry : drawings())
        keys.append(entry.first);
    return keys;
}

// The size should be above zero, since a painter can't start on an image without pixels.
QImage Image(const QString &key, int size)
{
    for (const auto &[name, draw] : drawings()) {
        if (name != key)
            continue;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds arbitrary memory, so it has to be cleared before anything is drawn
        // with transparency around it.
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Dividing by 16.0 keeps fractions: a size of 24 scales by 1.5, where whole numbers would
        // give 1. Pens scale too, so a width of 0.8 becomes 1.6 pixels at size 32.
        p.scale(size / 16.0, size / 16.0);
        draw(p);
        return image;
    }
    return QImage();
}

// Each size is drawn afresh instead of being stretched from the other, which keeps the edges
// sharp. QPixmap needs a running QGuiApplication, so this can't be called before one exists.
QIcon Icon(const QString &key)
{
    QIcon icon;
    for (const int size : {16, 32}) {
        const QImage image = Image(key, size);
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace WindowIcons
