#ifndef KXGLOBAL_H
#define KXGLOBAL_H

#include <QtGlobal>

// Every class of the host interface is exported from kxcore; plug-ins are
// built with hidden visibility and must still see these symbols.
#if defined(KXCORE_BUILD)
#  define KXCORE_EXPORT Q_DECL_EXPORT
#else
#  define KXCORE_EXPORT Q_DECL_IMPORT
#endif

#endif
