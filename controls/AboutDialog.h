#pragma once

#include "platform/Colour.h"

#include <QDialog>

class QLabel;

// What both about boxes share: a fixed 4860 x 2355 twip window without title-bar buttons, a
// title in two labels (the text and its shadow), the version line, the warning strip, and
// closing on a click anywhere in the window. Callers create a box, configure it and show it
// modal; each opening starts from the box's initial state.
class AboutDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutDialog)

public:
    void setTitle(const QString &newTitle);
    void setVersion(const QString &newVS);
    // A non-empty text is shown in the given colours; an empty one hides the warning.
    void setWarning(const QString &mWarn, ColourValue BackCol, ColourValue ForeCol);

    // "Version " and the application's major, minor and revision numbers.
    static QString applicationVersionText();

    // The author's contact, the same in both boxes.
    static QString authorContact();

    QLabel *titleLabel() const { return m_title; }
    QLabel *titleShadowLabel() const { return m_shadow; }
    QLabel *versionLabel() const { return m_version; }
    QLabel *authorLabel() const { return m_author; }
    QLabel *warningLabel() const { return m_warning; }

protected:
    explicit AboutDialog(QWidget *parent);

    // Builds the shared labels; the subclass places them.
    void createLabels(const QFont &titleFont, const QFont &warningFont);
    // A click on `widget` closes the box.
    void closeOnClick(QWidget *widget);
    // A click on `widget` does nothing; it does not reach the window either.
    void keepClicks(QWidget *widget);
    static QLabel *makeLabel(QWidget *parent, const QFont &font, ColourValue colour);
    static void setTextColour(QLabel *label, ColourValue colour);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *m_shadow = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_author = nullptr;
    QLabel *m_warning = nullptr;
};
