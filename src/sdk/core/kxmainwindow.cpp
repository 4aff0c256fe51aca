/*
 * Builds the main window with its managers; the pane manager is deleted explicitly, before the
 * QMainWindow destructor runs.
 */
#include "kxmainwindow.h"
#include "kxpanemgr.h"
#include "kxviewportmgr.h"

KxMainWindow::KxMainWindow(QWidget *parent)
    : QMainWindow(parent),
      m_paneMgr(new KxPaneMgr(this)),
      m_actionMgr(nullptr),
      m_viewportMgr(new KxViewportMgr(this))
{
    setObjectName(QStringLiteral("MainWindow"));
}

KxMainWindow::~KxMainWindow()
{
    delete m_paneMgr;
    m_paneMgr = nullptr;
}
