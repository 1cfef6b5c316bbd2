#pragma once

#include "controls/AboutDialog.h"

#include <array>

class QLabel;

// The about box of the family of controls: three control icons with a square marking the one
// being described, the title, version, author and the test-release warning.
class frmAbt final : public AboutDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmAbt)

public:
    explicit frmAbt(QWidget *parent = nullptr);

    // How every control of the family opens this box: owned by `owner` (none for no owner),
    // icon `Index` marked (SetShape), `title` in place of the product name when one is given,
    // shown modal for the user without holding the caller in a nested event loop. The box
    // deletes itself when it is closed.
    static frmAbt *open(QWidget *owner, int Index, const QString &title = QString());

    // Moves the marking square onto icon 0, 1 or 2; any other index leaves it where it is.
    void SetShape(int Index);

    // The title the controls' own about menus give this box.
    static QString LibraryName();

    QLabel *icon(int index) const;
    QWidget *shape() const { return m_shape; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::array<QLabel *, 3> m_icons{};
    QWidget *m_shape = nullptr;
};
