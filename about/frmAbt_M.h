#pragma once

#include "controls/AboutDialog.h"

class QLabel;

// The application's about box: the program picture, title, version, author, a request for
// bug reports and the beta warning.
class frmAbt_M final : public AboutDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmAbt_M)

public:
    explicit frmAbt_M(QWidget *parent = nullptr);

    // Replaces the large program picture.
    void setAboutPicture(const QPixmap &mpic);

    QLabel *pictureLabel() const { return m_picture; }
    QLabel *iconLabel() const { return m_icon; }
    QLabel *authorCaptionLabel() const { return m_authorCaption; }
    QLabel *bugReportLabel() const { return m_bugs; }

private:
    QLabel *m_picture = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_authorCaption = nullptr;
    QLabel *m_bugs = nullptr;
};
