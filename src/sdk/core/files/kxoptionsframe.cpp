/*
 * A QFrame whose selection and settings methods have empty bodies, so calling them changes
 * nothing.
 */
#include "kxoptionsframe.h"

KxOptionsFrame::KxOptionsFrame(QWidget *parent)
    : QFrame(parent)
{
}

KxOptionsFrame::~KxOptionsFrame() = default;

void KxOptionsFrame::applySelection()
{
}

void KxOptionsFrame::resetSelection()
{
}

void KxOptionsFrame::loadSettings()
{
}

void KxOptionsFrame::saveSettings()
{
}
