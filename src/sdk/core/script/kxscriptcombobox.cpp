/*
 * Sets the object name by which findChild() can find the combo box.
 */
#include "kxscriptcombobox.h"

KxScriptComboBox::KxScriptComboBox(QWidget *parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("KxComboBox"));
}
