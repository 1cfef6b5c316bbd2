#pragma once

#include "platform/Colour.h"

#include <QList>

// The geometry rules of the main window, in twips, as pure functions: the three regions and
// their splitter bars, the splitter drags, the panel column with its scroll bar, and the
// control area. The window applies what they return.
namespace WindowLayout {

struct Rect
{
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect &) const = default;
};

// The size floor of the window, and the thickness of both splitter bars.
constexpr double MinWidth = 7600;
constexpr double MinHeight = 4500;
constexpr double BarThickness = 60;
// One step of the panel column's scroll bar.
constexpr double ScrollStep = 150;

struct Regions
{
    Rect SH;
    Rect SV;
    Rect Logger1;
    Rect Picture1;
    Rect Frame1;
};

// The regions for an inner size, the status bar's height and the two splitter ratios.
// picture1Height is the panel column's height before this pass (SH first takes it, then
// the control area's height). A negative width or height means that step cannot be made:
// the caller keeps what the control had.
Regions Form(double innerWidth, double innerHeight, double statusBarHeight, double shRatio,
             double svRatio, double picture1Height);

// One step of a splitter drag: the bar moves when the new place is strictly inside the
// limits, and its colour flickers between the button face and yellow while it is pushed
// past one.
struct Drag
{
    bool moved = false;
    double position = 0; // the bar's new left (SH) or top (SV)
    double ratio = 0;    // the new ratio when moved
    ColourValue colour = 0;
};

inline constexpr ColourValue ButtonFace = Colour::system(Colour::ButtonFace);
inline constexpr ColourValue Yellow = 65535;

// x: the pointer's offset within the bar.
Drag DragSH(double left, double x, double innerWidth, ColourValue colour);
// y: the pointer's offset within the bar.
Drag DragSV(double top, double y, double innerHeight, double statusBarHeight, ColourValue colour);

// The panel column for its inner size, its scroll bar's width, the panels' heights and the
// scroll value it had.
struct Column
{
    bool scrollBarShown = false;
    int maximum = 0;
    int value = 0;
    Rect scrollBar;
    double panelWidth = 0;
};

Column PanelColumn(double innerWidth, double innerHeight, double scrollBarWidth,
                   const QList<double> &panelHeights, int rememberedValue);

// The panels' tops for a scroll value: panel 0 at -150 x value, each further one under the
// one before.
QList<double> StackTops(int value, const QList<double> &panelHeights);

// The control area. Fixed places of Frame1's own controls (left, top, width, height).
inline constexpr Rect ClipboardGetButton{240, 2280, 1575, 315};
inline constexpr Rect StopButton{1920, 2280, 1575, 315};
inline constexpr Rect MonitorClipboardBox{0, 2640, 2055, 255};
inline constexpr Rect FileLoggingBox{2160, 2640, 1455, 255};

// Fixed places in the "Custom Configuration" frame.
inline constexpr Rect UrlLabel{480, 0, 735, 255};
inline constexpr Rect UrlBox{1320, 0, 3975, 315};
inline constexpr Rect DestinationLabel{120, 360, 1095, 255};
inline constexpr Rect DestinationBox{1320, 360, 3975, 285};
inline constexpr Rect UserLabel{720, 720, 495, 255};
inline constexpr Rect UserBox{1320, 720, 1095, 285};
inline constexpr Rect PortLabel{3000, 720, 495, 255};
inline constexpr Rect PortBox{3600, 720, 1095, 285};
inline constexpr Rect PasswordLabel{360, 1080, 975, 255};
inline constexpr Rect PasswordBox{1320, 1080, 1095, 285};
inline constexpr Rect TimeOutLabel{2520, 1080, 1815, 255};
inline constexpr Rect TimeOutBox{4320, 1080, 375, 285};
inline constexpr double BrowseWidth = 375;
inline constexpr double BrowseHeight = 285;
inline constexpr double StartTop = 1440;
inline constexpr double StartWidth = 1575;
inline constexpr double StartHeight = 315;

// Sizes in the "Resume Configuration" frame.
inline constexpr double ResumeWidth = 1095;
inline constexpr double ResumeHeight = 315;
inline constexpr double SlotWidth = 375;
inline constexpr double ProgressHeight = 255;

struct ControlArea
{
    Rect TS;
    Rect frame; // both FrameP(0) and FrameP(1)
    Rect urlBox;
    Rect urlBrowse;
    Rect destinationBox;
    Rect destinationBrowse;
    Rect startButton;
    // The port and time-out fields end 60 inside the frame: in a frame too narrow for their
    // places they move left (the time-out label giving up width instead), at most as far as
    // the first column leaves room.
    Rect portLabel;
    Rect portBox;
    Rect timeOutLabel;
    Rect timeOutBox;
    Rect resumeList;
    Rect hiddenSlot;
    Rect resumeButton;
    Rect progressBar;
    // Frame1's own controls below the tabs.
    Rect clipboardGet;
    Rect stop;
    Rect monitorClipboard;
    Rect fileLogging;
};

// The control area for Frame1's size. Up to designedHeight every control keeps its place;
// the height beyond it goes to the tabs (the resume list grows with them), and the buttons
// and check boxes below the tabs move down by as much.
ControlArea Controls(double frame1Width, double frame1Height = 0, double designedHeight = 0);

// The window's size at creation.
constexpr double CreationWidth = 9390;
constexpr double CreationHeight = 4740;
// Frame1's height at that size, below a menu bar of that height, the splitter where it
// starts: the height the control area's fixed places are made for.
double DesignedFrame1Height(double menuBarHeight);

// A splitter ratio read back from the settings, kept where both regions it divides still
// have room; `fallback` when the stored value holds none.
double StoredRatio(double stored, bool present, double fallback);

} // namespace WindowLayout
