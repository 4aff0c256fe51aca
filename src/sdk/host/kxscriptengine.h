#ifndef KXSCRIPTENGINE_H
#define KXSCRIPTENGINE_H

#include "kxglobal.h"

#include <QScriptEngine>
#include <QStringList>

class KxMessageBoxScript;

// The host's script engine, with the globals scripts use: Scene,
// MainWindow, App, MessageBox, print, the value constructors KxVec3 and
// KxQuat, the host objects' operations, the helpers and dialog widgets of
// KxScriptWidgets, the functions getScriptFileName(), shiftPressed(),
// ctrlPressed(), setBusyCursor() and clearBusyCursor(), and every plug-in
// class.
class KXCORE_EXPORT KxScriptEngine : public QScriptEngine
{
    Q_OBJECT
public:
    explicit KxScriptEngine(QObject *parent = nullptr);
    ~KxScriptEngine() override;

    // Runs a script file. On failure *error reads "file:line: message".
    bool runFile(const QString &fileName, QString *error);
    bool runCode(const QString &code, const QString &fileName, QString *error);

    // The file being run, for getScriptFileName().
    QString currentFileName() const;
    KxMessageBoxScript *messageBox() const { return m_messageBox; }
    // What print() does with its text.
    void printText(const QString &text);

Q_SIGNALS:
    // Text given to print(), also written to standard output.
    void printed(const QString &text);

private:
    static QScriptValue print(QScriptContext *context, QScriptEngine *engine);

    KxMessageBoxScript *m_messageBox;
    QStringList m_files;  // innermost last
};

#endif
