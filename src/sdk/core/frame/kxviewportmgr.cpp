/*
 * Counts nested manipulations so that only the outermost start and end emit signals; an unmatched
 * end is ignored.
 */
#include "kxviewportmgr.h"

KxViewportMgr::KxViewportMgr(QObject *parent)
    : QObject(parent)
{
}

KxViewportMgr::~KxViewportMgr() = default;

void KxViewportMgr::startManipulation()
{
    if (m_depth++ == 0)
        emit manipulationStarted();
}

void KxViewportMgr::endManipulation()
{
    if (m_depth == 0)
        return;
    if (--m_depth == 0)
        emit manipulationEnded();
}
