#pragma once

#include "engine/SessionTypes.h"

#include <QString>

// What the engine asks of the panel that shows it. Every call carries plain texts, indexes
// and numbers; the panel decides how they look. The default does nothing, so an engine
// runs headless (command line, tests).
class EngineView
{
public:
    virtual ~EngineView() = default;

    // index < 0: the download's status line; 0 <= index < split count: that split's meter row.
    // The text is the bare status; the panel adds its own heading or brackets.
    virtual void ShowStatus(int /*index*/, const QString & /*text*/) {}
    // The download's status after each chunk of data: "Transfering packet No: count .."
    // (ViewReport::PacketText). It comes many times a second, so a view builds the text only
    // when it shows it.
    virtual void ShowPacketStatus(qint64 /*count*/) {}

    // The three information lines, each given as its whole caption ("Url: ...").
    virtual void SetUrlLine(const QString & /*caption*/) {}
    virtual void SetFileSizeLine(const QString & /*caption*/) {}
    virtual void SetLocalFileLine(const QString & /*caption*/) {}

    // Meter rows: row 0 always exists; rows 1.. are added and removed as splits come and go.
    virtual void AddMeterRow(int /*index*/) {}
    virtual void RemoveMeterRow(int /*index*/) {}
    virtual void SetPlannedSize(int /*index*/, const QString & /*tag*/) {}
    virtual void LayoutPanel() {}

    // What a view computed for one split's meter: the engine keeps it in its split table.
    struct SplitMeter
    {
        float Percent = 0.0f;
        float Rate = 0.0f; // kilobytes in the last second
    };

    // Once a second (full false) and after resuming (full true). The view reads the split's
    // positions and SecondBytes and answers its Percent and Rate; the default answers what the
    // table holds, so a headless engine keeps its own figures.
    virtual SplitMeter UpdateSplitMeter(int /*index*/, bool /*full*/, const SplitRecord &split,
                                        bool /*connected*/)
    {
        return {split.Percent, split.Rate};
    }
    virtual void DrawSplitIndicator(int /*index*/, bool /*connected*/) {}
    virtual void ShowDoneText(qint64 /*doneSize*/, qint64 /*totalSize*/) {}

    // The status icon: idle picture, and the two frames of the activity animation.
    virtual void ShowIdleIcon(bool /*visible*/) {}
    virtual void ShowActivityFrames(bool /*frame1Visible*/, bool /*frame2Visible*/) {}
};
