#ifndef KXSCRIPTLAYOUT_H
#define KXSCRIPTLAYOUT_H

#include "kxglobal.h"

class QBoxLayout;
class QObject;
class QScriptContext;
class QWidget;

// Layout steps shared by the script widgets that hold other widgets.
namespace KxScriptLayout {

// Adds a widget made by a script to the owner's box layout (making one
// when the owner has none); anything that is not a widget is a script
// error.
bool addWidget(QWidget *owner, QObject *child, QScriptContext *context);
QBoxLayout *boxLayout(QWidget *owner);

}

#endif
