#pragma once

#include "controls/FormatString.h"
#include "controls/InputCodes.h"
#include "controls/SurfaceWidget.h"

#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>

class PropertyBag;
template<class Owner> class PropertyTable;
class UserPrompt;

// A one-line label whose caption is drawn in runs of their own colours and font styles,
// described by `FormatString`; a double-click offers the value part of the caption
// (from `EditStart` on) in a read-only box "Text1" so that the user can select and copy it.
// Geometry is in twips.
class ActiveLabel final : public SurfaceWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActiveLabel)

public:
    explicit ActiveLabel(QWidget *parent = nullptr);
    ~ActiveLabel() override;

    ColourValue BackColor() const { return surface().BackColor(); }
    void setBackColor(ColourValue value);
    ColourValue ForeColor() const { return surface().ForeColor(); }
    void setForeColor(ColourValue value);
    bool Enabled() const { return isEnabled(); }
    void setEnabled(bool on);
    QFont Font() const { return surface().font(); }
    void setFont(const QFont &font);
    qint16 BackStyle() const { return m_backStyle; }
    void setBackStyle(qint16 style);
    qint16 BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(qint16 style);
    // Repaints at once; the repaint draws the caption again only without AutoRedraw.
    void Refresh();
    qint16 Appearance() const { return m_appearance; }
    void setAppearance(qint16 appearance);
    bool AutoRedraw() const { return m_autoRedraw; }
    void setAutoRedraw(bool on);
    // The host's navigation object; this system has none.
    QObject *HyperLink() const { return nullptr; }
    QImage Picture() const { return surface().picture(); }
    void setPicture(const QImage &picture);
    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption);
    QString FormatString() const { return m_formatString; }
    void setFormatString(const QString &formatString);
    qint16 Alignment() const { return m_alignment; }
    void setAlignment(qint16 alignment);
    QString Text() const { return m_caption; }
    void setText(const QString &text) { setCaption(text); }
    qint16 EditStart() const { return m_editStart; }
    void setEditStart(qint16 position);
    void MyPrint(const QString &mstr, ColourValue mBack, bool bBack);
    bool RoundedFill() const { return m_roundedFill; }
    void setRoundedFill(bool on);
    bool Formatting() const { return m_formatting; }
    void setFormatting(bool on);
    // A new caption for the next redraw: nothing is drawn and nothing is marked changed.
    void ChangeCaption(const QString &NewCaption) { m_caption = NewCaption; }

    void ParseFormatString();
    void RenderCaption(bool reparse);
    void RenderPlain();
    void PaintCorners(double x1, double y1, double x2, double y2);

    void ShowSelectionBox();
    void RemoveSelectionBox();
    QLineEdit *selectionBox() const { return m_text1; }

    const QList<FormatRun> &runs() const { return m_runs; }
    bool drawing() const { return m_drawing; }

    // The state of a label newly placed on a form: named after the label, keeping its drawing.
    void InitProperties();
    void ReadProperties(const PropertyBag &bag);
    void WriteProperties(PropertyBag &bag) const;

    // Where failures of a drawing pass are reported; nullptr restores the message box.
    void setPrompt(UserPrompt *prompt);

    QSize sizeHint() const override;

Q_SIGNALS:
    void Click();
    void DblClick();
    void KeyDown(qint16 KeyCode, qint16 Shift);
    void KeyPress(qint16 KeyAscii);
    void KeyUp(qint16 KeyCode, qint16 Shift);
    void MouseDown(qint16 Button, qint16 Shift, float X, float Y);
    void MouseMove(qint16 Button, qint16 Shift, float X, float Y);
    void MouseUp(qint16 Button, qint16 Shift, float X, float Y);
    void PropertyChanged(const QString &name);

protected:
    void render() override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    static const PropertyTable<ActiveLabel> &storedProperties();
    int borderPixels() const { return m_borderStyle == 1 ? 1 : 0; }
    // Positions in twips from the inside of the border.
    InputCodes::MouseArgs mouseArgs(const QMouseEvent &event) const;
    bool ensureSurface();
    void drawPass();
    void plainPass();
    void focusMoved(QWidget *old, QWidget *now);

    QString m_caption;
    QString m_formatString;
    QList<FormatRun> m_runs;
    qint16 m_backStyle = 1;
    qint16 m_borderStyle = 0;
    qint16 m_appearance = 1;
    qint16 m_alignment = 0;
    qint16 m_editStart = -1;
    bool m_autoRedraw = false;
    bool m_roundedFill = true;
    bool m_formatting = true;
    bool m_drawing = false;
    bool m_clickAfterDoubleClick = false;
    QPointer<QLineEdit> m_text1;
    std::unique_ptr<UserPrompt> m_ownPrompt;
    UserPrompt *m_prompt = nullptr;
};
