#ifndef KXPANE_H
#define KXPANE_H

#include "kxglobal.h"

#include <QWidget>

class QMenu;

// A dockable panel of the main window, created by the pane manager through
// its class factory and looked up by class name.
class KXCORE_EXPORT KxPane : public QWidget
{
    Q_OBJECT
public:
    explicit KxPane(const QString &label = QString(), QWidget *parent = nullptr);
    ~KxPane() override;

    QString getLabel() const { return m_label; }
    void setLabel(const QString &label) { m_label = label; }

    // A pane that provides an options menu gets a menu button on its title;
    // fillOptionsMenu() is asked to fill the menu each time before it shows.
    // The menu handed over is a KxActionMenu.
    virtual bool providesOptionsMenu() const;
    virtual void fillOptionsMenu(QMenu *menu);

public Q_SLOTS:
    // Redraws what the pane shows from the scene.
    virtual void refresh();
    // The main window restores a pane's settings once it is docked and
    // saves them before the window goes. The base keeps none.
    virtual void restoreSettings();
    virtual void saveSettings();

private:
    QString m_label;
};

#endif
