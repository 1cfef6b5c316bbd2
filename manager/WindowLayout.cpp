/*
 * Works out the main window's geometry in twips by plain arithmetic on sizes, ratios and fixed
 * control places, keeping no state between calls. Form splits the inner area at the two splitter
 * ratios, and the drag functions turn a pointer offset into a new bar place and ratio for the next
 * Form pass. The height and width it gives Frame1 feed Controls, while DesignedFrame1Height runs
 * Form on the creation size to supply the height from which Controls measures spare room.
 */
#include "manager/WindowLayout.h"

#include "platform/TextNumber.h"

namespace WindowLayout {

Regions Form(double innerWidth, double innerHeight, double statusBarHeight, double shRatio,
             double svRatio, double picture1Height)
{
    Regions r;
    r.SH = {innerWidth * shRatio, 0, BarThickness, picture1Height};
    r.SV = {0, innerHeight * svRatio, innerWidth, BarThickness};
    const double loggerTop = r.SV.top + r.SV.height;
    r.Logger1 = {30, loggerTop, innerWidth - 60, innerHeight - loggerTop - statusBarHeight - 30};
    r.Picture1 = {30, 0, r.SH.left - 30, r.SV.top};
    const double frameLeft = r.SH.left + BarThickness;
    r.Frame1 = {frameLeft, 0, innerWidth - frameLeft - 30, r.SV.top};
    // A negative control height leaves SH at the picture1Height it was given above.
    if (r.Frame1.height >= 0)
        r.SH.height = r.Frame1.height;
    return r;
}

namespace {

ColourValue flicker(ColourValue colour)
{
    return colour == ButtonFace ? Yellow : ButtonFace;
}

// Both limits are exclusive: at innerWidth 9000, SH may go to 5999 but not to 6000. A refused step
// returns the old position with ratio 0, so the ratio counts only when moved is true. The caller's
// current colour goes in because each refused step swaps it.
Drag drag(double position, double offset, double low, double high, double ratioBase,
          ColourValue colour)
{
    const double wanted = position + offset;
    if (wanted > low && wanted < high)
        return {true, wanted, wanted / ratioBase, ButtonFace};
    return {false, position, 0, flicker(colour)};
}

} // namespace

Drag DragSH(double left, double x, double innerWidth, ColourValue colour)
{
    return drag(left, x, 3000, innerWidth - 3000, innerWidth, colour);
}

Drag DragSV(double top, double y, double innerHeight, double statusBarHeight, ColourValue colour)
{
    return drag(top, y, 1000, innerHeight - 1000, innerHeight - statusBarHeight, colour);
}

Column PanelColumn(double innerWidth, double innerHeight, double scrollBarWidth,
                   const QList<double> &panelHeights, int rememberedValue)
{
    Column c;
    c.scrollBar = {innerWidth - scrollBarWidth, 0, scrollBarWidth, innerHeight};
    double total = 0;
    // The sum is rounded after each panel, not once at the end, so fractions never build up.
    for (const double height : panelHeights)
        total = double(TextNumber::roundHalfEven(total + height));
    if (innerHeight < total) {
        // Overflow in scroll steps: panels totalling 4600 in a height of 4000 give 600 / 150 = 4.
        c.maximum = int(TextNumber::roundHalfEven((total - innerHeight) / ScrollStep));
        c.scrollBarShown = true;
    }
    // A column that now fits has maximum 0, which brings a scrolled column back to the top.
    c.value = rememberedValue > c.maximum ? c.maximum : rememberedValue;
    c.panelWidth = c.scrollBarShown ? c.scrollBar.left : innerWidth;
    return c;
}

QList<double> StackTops(int value, const QList<double> &panelHeights)
{
    QList<double> tops;
    double top = -ScrollStep * value;
    for (const double height : panelHeights) {
        tops.append(top);
        top += height;
    }
    return tops;
}

ControlArea Controls(double frame1Width, double frame1Height, double designedHeight)
{
    ControlArea a;
    // Zero with the default arguments, so the fixed places then hold unchanged.
    const double spare = frame1Height > designedHeight ? frame1Height - designedHeight : 0;
    a.TS = {0, 0, frame1Width, StopButton.top - 30 + spare};
    const auto lowered = [spare](Rect r) {
        r.top += spare;
        return r;
    };
    a.clipboardGet = lowered(ClipboardGetButton);
    a.stop = lowered(StopButton);
    a.monitorClipboard = lowered(MonitorClipboardBox);
    a.fileLogging = lowered(FileLoggingBox);
    a.frame = {60, 360, a.TS.width - 120, a.TS.height - 420};
    const double frameWidth = a.frame.width;
    const double frameHeight = a.frame.height;

    // Leaves room for the browse button: 15 between box and button, 15 to the frame's edge.
    const double urlWidth = frameWidth - UrlBox.left - BrowseWidth - 30;
    a.urlBox = {UrlBox.left, UrlBox.top, urlWidth, UrlBox.height};
    a.destinationBox = {DestinationBox.left, DestinationBox.top, urlWidth, DestinationBox.height};
    a.startButton = {frameWidth - StartWidth - 60, StartTop, StartWidth, StartHeight};
    a.urlBrowse = {a.urlBox.left + a.urlBox.width + 15, a.urlBox.top, BrowseWidth, BrowseHeight};
    a.destinationBrowse = {a.urlBrowse.left, a.destinationBox.top, BrowseWidth, BrowseHeight};

    // The time-out box needs a frame 4755 wide and room is 525. A width of 4500 shifts the fields
    // left by 255; below 4230 the shift stays at 525, so the port label keeps 60 from the user
    // box.
    const double overflow = TimeOutBox.left + TimeOutBox.width + 60 - frameWidth;
    const double room = PortLabel.left - (UserBox.left + UserBox.width + 60);
    const double shift = overflow < 0 ? 0 : (overflow > room ? room : overflow);
    a.portLabel = {PortLabel.left - shift, PortLabel.top, PortLabel.width, PortLabel.height};
    a.portBox = {PortBox.left - shift, PortBox.top, PortBox.width, PortBox.height};
    a.timeOutLabel = {TimeOutLabel.left, TimeOutLabel.top, TimeOutLabel.width - shift,
                      TimeOutLabel.height};
    a.timeOutBox = {TimeOutBox.left - shift, TimeOutBox.top, TimeOutBox.width, TimeOutBox.height};

    a.resumeList = {0, 0, frameWidth, frameHeight - ResumeHeight - 60};
    const double rowTop = a.resumeList.top + a.resumeList.height + 30;
    // The row is laid out from the right edge; the progress bar takes what remains, ending 60
    // before the slot.
    a.hiddenSlot = {frameWidth - SlotWidth - ResumeWidth - 60, rowTop, SlotWidth, ResumeHeight};
    a.resumeButton = {a.hiddenSlot.left + SlotWidth + 30, rowTop, ResumeWidth, ResumeHeight};
    a.progressBar = {30, rowTop, a.hiddenSlot.left - 30 - 60, ProgressHeight};
    return a;
}

double DesignedFrame1Height(double menuBarHeight)
{
    // The zeros passed for the status bar and picture1Height don't matter: only the inner height
    // and 0.7 decide this height.
    return Form(CreationWidth, CreationHeight - menuBarHeight, 0, 0.5, 0.7, 0).Frame1.height;
}

double StoredRatio(double stored, bool present, double fallback)
{
    // Written as !(stored > 0) so that NaN also gets the fallback, as zero and negatives do. A
    // stored 0.99 becomes 0.95.
    if (!present || !(stored > 0))
        return fallback;
    return qBound(0.05, stored, 0.95);
}

} // namespace WindowLayout
