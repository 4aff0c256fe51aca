#ifndef KXPRESETHELPER_H
#define KXPRESETHELPER_H

#include "kxglobal.h"

#include <QObject>

class KxNode;

// `new KxPresetHelper` in scripts: what presets ask of the scene.
class KxPresetHelper : public QObject
{
    Q_OBJECT
public:
    explicit KxPresetHelper(QObject *parent = nullptr);

public Q_SLOTS:
    // The primary selection; a selected bone stands for its figure.
    KxNode *getSelectedFigure() const;
};

#endif
