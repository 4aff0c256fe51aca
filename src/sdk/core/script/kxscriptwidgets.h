#ifndef KXSCRIPTWIDGETS_H
#define KXSCRIPTWIDGETS_H

#include "kxglobal.h"

class QScriptEngine;

// The helpers and dialog widgets that scripts build (presets among them),
// each a global constructor; a first string argument is the text, title or
// caption:
//   KxFile(path), KxSettingsHelper(), KxStringHelper(), KxPresetHelper(),
//   KxDialog(caption), KxGroupBox(title), KxWidget(), KxTabWidget(),
//   KxComboBox(), KxListView(), KxCheckBox(text), KxRadioButton(text),
//   KxPushButton(text), KxLabel(text), KxLineEdit(text).
// Widgets show their Qt properties, slots and signals (text, checked,
// enabled, toolTip, whatsThis, toggled, clicked, ...). Without a window they
// are made but never shown, and KxDialog.exec() answers 0. A push button
// takes its icon from an image file with setIconFile(path).
namespace KxScriptWidgets {

void registerTypes(QScriptEngine *engine);

}

#endif
