#ifndef KXPANETITLEBAR_H
#define KXPANETITLEBAR_H

#include "kxglobal.h"

#include <QPointer>
#include <QWidget>

class KxActionMenu;
class KxPane;
class QDockWidget;
class QLabel;
class QToolButton;

// Title of a pane's dock: the pane's label, a menu button for the pane's
// options menu (only when the pane provides one; it is filled anew each
// time it opens), and buttons to float and close the dock.
class KXCORE_EXPORT KxPaneTitleBar : public QWidget
{
    Q_OBJECT
public:
    KxPaneTitleBar(KxPane *pane, QDockWidget *dock);
    ~KxPaneTitleBar() override;

    QToolButton *optionsButton() const { return m_options; }
    KxActionMenu *optionsMenu() const { return m_menu; }
    // Clears the options menu and lets the pane fill it.
    void fillOptionsMenu();

    QSize sizeHint() const override;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QPointer<KxPane> m_pane;
    QDockWidget *m_dock;
    QLabel *m_label;
    QToolButton *m_options;
    KxActionMenu *m_menu;
};

#endif
