/*
 * A push button for scripts that can load its icon from an image file.
 */
#include "kxscriptpushbutton.h"

#include <QPixmap>

KxScriptPushButton::KxScriptPushButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setObjectName(QStringLiteral("KxPushButton"));
}

bool KxScriptPushButton::setIconFile(const QString &fileName)
{
    const QPixmap pixmap(fileName);
    if (pixmap.isNull())
        return false;
    setIcon(QIcon(pixmap));
    // Otherwise the style's icon size applies and a larger image is scaled down.
    setIconSize(pixmap.size());
    return true;
}
