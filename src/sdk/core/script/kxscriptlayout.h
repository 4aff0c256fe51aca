#ifndef KXSCRIPTLAYOUT_H
#define KXSCRIPTLAYOUT_H

#include "kxglobal.h"

class QBoxLayout;
class QObject;
class QScriptContext;
class QWidget;

// Layout steps shared by the script widgets that hold other widgets.
namespace KxScriptLayout {

// Marks a widget as made by a script: only such widgets may be put into
// script containers, so a script cannot take the window's or a plug-in's
// widgets away (and free them with its own).
void markScriptMade(QObject *widget);
// Whether a script container may take child: a widget a script made that
// does not hold the owner. Otherwise a script error is thrown.
bool mayTake(QWidget *owner, QObject *child, const char *what, QScriptContext *context);
// Adds a widget made by a script to the owner's box layout (making one
// when the owner has none); anything else is a script error.
bool addWidget(QWidget *owner, QObject *child, QScriptContext *context);
QBoxLayout *boxLayout(QWidget *owner);

}

#endif
