#ifndef KXGLOBAL_H
#define KXGLOBAL_H

#include <QtGlobal>

// kxcore and the plug-ins are built with hidden visibility: only what is
// marked KXCORE_EXPORT, the host interface, is visible across the boundary.
#if defined(KXCORE_BUILD)
#  define KXCORE_EXPORT Q_DECL_EXPORT
#else
#  define KXCORE_EXPORT Q_DECL_IMPORT
#endif

#endif
