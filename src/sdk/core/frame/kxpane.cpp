/*
 * Supplies the defaults for panes: no options menu, no stored settings, and a refresh that
 * schedules a repaint.
 */
#include "kxpane.h"

KxPane::KxPane(const QString &label, QWidget *parent)
    : QWidget(parent), m_label(label)
{
}

KxPane::~KxPane() = default;

bool KxPane::providesOptionsMenu() const
{
    return false;
}

void KxPane::fillOptionsMenu(QMenu *)
{
}

void KxPane::refresh()
{
    update();
}

void KxPane::restoreSettings()
{
}

void KxPane::saveSettings()
{
}
