#ifndef KXAPPSCRIPT_H
#define KXAPPSCRIPT_H

#include "kxglobal.h"

#include <QObject>

class KxScriptEngine;

// The global `App` of scripts.
class KxAppScript : public QObject
{
    Q_OBJECT
public:
    explicit KxAppScript(KxScriptEngine *engine);

public Q_SLOTS:
    bool usingInterface() const;
    QString getResourcesPath() const;
    // The script file being run, or an empty text.
    QString getScriptFileName() const;
    bool shiftPressed() const;
    bool ctrlPressed() const;
    void setBusyCursor();
    void clearBusyCursor();

private:
    KxScriptEngine *m_engine;
    int m_busy = 0;
};

#endif
