#pragma once

#include "controls/SurfaceWidget.h"
#include "platform/Colour.h"

#include <QPointer>

class PropertyBag;
template<class Owner> class PropertyTable;

// A flat, owner-drawn check box: a square box with a hand-drawn check mark, a caption with an
// optional underlined access key, a dotted focus rectangle and an optional hover colour.
// Besides unchecked (0) and checked (1) it has grayed unchecked (2) and grayed checked (3),
// which a click leaves alone. Draws in pixels.
class FlatCheckBox final : public SurfaceWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FlatCheckBox)

public:
    explicit FlatCheckBox(QWidget *parent = nullptr);
    ~FlatCheckBox() override;

    int Value() const { return m_value; }
    void setValue(int value);
    bool Checked() const { return m_value == 1 || m_value == 3; }

    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption);
    ColourValue CheckBoxColor() const { return m_checkBoxColor; }
    void setCheckBoxColor(ColourValue colour);
    ColourValue HoverCheckColor() const { return m_hoverCheckColor; }
    void setHoverCheckColor(ColourValue colour);
    bool UseHover() const { return m_useHover; }
    void setUseHover(bool on);
    ColourValue BackColor() const { return m_backColor; }
    void setBackColor(ColourValue colour);
    ColourValue ForeColor() const { return m_foreColor; }
    void setForeColor(ColourValue colour);
    // The control's own enabled flag; a disabled parent still grays it.
    bool Enabled() const { return !testAttribute(Qt::WA_ForceDisabled); }
    void setEnabled(bool on);
    QFont Font() const { return font(); }
    void setFont(const QFont &font);
    int BackStyle() const { return m_backStyle; }
    void setBackStyle(int style);
    int BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(int style);
    int Appearance() const { return m_appearance; }
    void setAppearance(int appearance);

    // Defaults of a newly placed box; the caption is the object name without its first four
    // characters ("FlatCheckBox1" gives "CheckBox1").
    void InitProperties();
    void ReadProperties(const PropertyBag &bag);
    void WriteProperties(PropertyBag &bag) const;

    void Refresh();
    // Single pixels of `mColor` on every third (top) or second (other edges) position of the
    // rectangle. With `mScale` 1 the coordinates are twips, converted to pixels in place.
    static void DotRectangle(DrawSurface &ctlHDC, double &x1, double &y1, double &x2, double &y2,
                             ColourValue mColor, int mScale);
    // The controls' about box with this control's icon marked.
    void About();

    // Access-key position in the caption (from 1), 0 when there is none.
    int AccessKeyPosition() const { return m_accessKeyPos; }
    QChar AccessKey() const;
    int BoxSize() const { return m_boxSize; }
    bool isHovering() const { return m_hovering; }
    bool isFocused() const { return m_focused; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void PropertyChanged(const QString &name);
    // Events of the control, in their declaration order.
    void Click();
    void KeyDown(int KeyCode, int Shift);
    void KeyPress(int KeyAscii);
    void KeyUp(int KeyCode, int Shift);
    void MouseDown(int Button, int Shift, double X, double Y);
    void MouseMove(int Button, int Shift, double X, double Y);
    void MouseUp(int Button, int Shift, double X, double Y);

protected:
    void render() override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void doClick();
    void DrawBox();
    void DrawCaption();
    void DrawBorder();
    void ParseAccessKey();
    void measureBoxSize();
    void connectHost();
    void setHovering(bool on);
    static const PropertyTable<FlatCheckBox> &storedProperties();

    int m_value = 0;
    QString m_caption;
    int m_accessKeyPos = 0;
    int m_shortcutId = 0;
    int m_boxSize = 13;
    ColourValue m_checkBoxColor = Colour::system(Colour::DarkShadow3D);
    ColourValue m_hoverCheckColor = Colour::system(Colour::Highlight);
    bool m_useHover = true;
    ColourValue m_backColor = Colour::system(Colour::ButtonFace);
    ColourValue m_foreColor = Colour::system(Colour::ButtonText);
    int m_backStyle = 1;
    int m_borderStyle = 0;
    int m_appearance = 1;
    bool m_hovering = false;
    bool m_focused = false;
    bool m_mousePressed = false;
    QPointer<QWidget> m_host;
};
