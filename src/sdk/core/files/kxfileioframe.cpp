/*
 * Builds an options frame that stores its title and takes an object name.
 */
#include "kxfileioframe.h"

KxFileIOFrame::KxFileIOFrame(const QString &title, QWidget *parent, const QString &name)
    : KxOptionsFrame(parent)
    , m_title(title)
{
    setObjectName(name);
}

KxFileIOFrame::~KxFileIOFrame() = default;
