/*
 * Sets up a script engine with the host's types, prototypes and global objects, and runs script
 * files or text in it. The constructor builds the environment in a fixed order: types first, then
 * prototypes, globals and finally plug-in classes. runFile() reads a file and hands its text to
 * runCode(), which keeps a stack of running files and turns an uncaught exception into an error
 * message.
 */
#include "kxscriptengine.h"

#include "kxappscript.h"
#include "kxbaseprototype.h"
#include "kxbone.h"
#include "kxcustomdata.h"
#include "kxelement.h"
#include "kxelementdata.h"
#include "kxfloatproperty.h"
#include "kxmainwindowscript.h"
#include "kxmessageboxscript.h"
#include "kxmodifier.h"
#include "kxmorph.h"
#include "kxnodeprototype.h"
#include "kxobject.h"
#include "kxobjectprototype.h"
#include "kxpane.h"
#include "kxpluginmgr.h"
#include "kxpropertyprototype.h"
#include "kxscenescript.h"
#include "kxscript.h"
#include "kxscriptvaluetypes.h"
#include "kxscriptwidgets.h"
#include "kxskeleton.h"

#include <QFileInfo>
#include <QScriptContext>
#include <QScriptValueIterator>

#include <cstdio>

KxScriptEngine::KxScriptEngine(QObject *parent) : QScriptEngine(parent)
{
    KxScriptValueTypes::registerTypes(this);
    KxScriptWidgets::registerTypes(this);

    // Prototypes after the pointer types: registering a type resets its
    // default prototype.
    // Every wrapper of a host object, the prototypes too: a slot found on a
    // prototype runs on the object it was called on.
    auto wrap = [this](QObject *object) { return KxScriptValueTypes::wrapHostObject(this, object); };
    QScriptValue base = wrap(new KxBasePrototype(this));
    QScriptValue node = wrap(new KxNodePrototype(this));
    QScriptValue property = wrap(new KxPropertyPrototype(this));
    QScriptValue object = wrap(new KxObjectPrototype(this));
    // Lookup runs from the specific prototype to base and then to the prototype base already has,
    // so methods on base also reach nodes, properties and objects.
    node.setPrototype(base);
    property.setPrototype(base);
    object.setPrototype(base);
    setDefaultPrototype(qMetaTypeId<KxBase *>(), base);
    setDefaultPrototype(qMetaTypeId<KxElement *>(), base);
    setDefaultPrototype(qMetaTypeId<KxCustomData *>(), base);
    setDefaultPrototype(qMetaTypeId<KxElementData *>(), base);
    setDefaultPrototype(qMetaTypeId<KxNode *>(), node);
    setDefaultPrototype(qMetaTypeId<KxSkeleton *>(), node);
    setDefaultPrototype(qMetaTypeId<KxBone *>(), node);
    setDefaultPrototype(qMetaTypeId<KxProperty *>(), property);
    setDefaultPrototype(qMetaTypeId<KxFloatProperty *>(), property);
    setDefaultPrototype(qMetaTypeId<KxObject *>(), object);
    setDefaultPrototype(qMetaTypeId<KxModifier *>(), object);
    setDefaultPrototype(qMetaTypeId<KxMorph *>(), object);
    setDefaultPrototype(qMetaTypeId<KxPane *>(), base);

    QScriptValue global = globalObject();
    global.setProperty(QStringLiteral("Scene"), wrap(new KxSceneScript(this)));
    global.setProperty(QStringLiteral("MainWindow"), wrap(new KxMainWindowScript(this)));
    QScriptValue appValue = wrap(new KxAppScript(this));
    global.setProperty(QStringLiteral("App"), appValue);
    m_messageBox = new KxMessageBoxScript(this);
    global.setProperty(QStringLiteral("MessageBox"), wrap(m_messageBox));
    global.setProperty(QStringLiteral("print"), newFunction(print));
    // Presets call these as plain functions.
    for (const char *name : {"getScriptFileName", "shiftPressed", "ctrlPressed", "setBusyCursor", "clearBusyCursor"}) {
        const QString key = QLatin1String(name);
        global.setProperty(key, appValue.property(key));
    }

    // Comes last, so that plug-ins find the types, prototypes and globals above already in place.
    kxPluginMgr->registerClasses(this);
}

KxScriptEngine::~KxScriptEngine() = default;

QScriptValue KxScriptEngine::print(QScriptContext *context, QScriptEngine *engine)
{
    // Arguments are converted as String() would and joined by blanks: print("a", 1) gives "a 1",
    // and print() gives an empty line.
    QStringList parts;
    for (int i = 0; i < context->argumentCount(); ++i)
        parts.append(context->argument(i).toString());
    const QString text = parts.join(QLatin1Char(' '));
    // Only this engine installs print().
    if (auto *self = qobject_cast<KxScriptEngine *>(engine))
        self->printText(text);
    return engine->undefinedValue();
}

void KxScriptEngine::printText(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    // Flushed per line, so the output shows at once even when stdout is a pipe or a file.
    std::fflush(stdout);
    emit printed(text);
}

QString KxScriptEngine::currentFileName() const
{
    // The last entry is the innermost running script. The result is empty when nothing runs or
    // when the running code came without a file name.
    return m_files.isEmpty() ? QString() : m_files.last();
}

bool KxScriptEngine::runFile(const QString &fileName, QString *error)
{
    QString code;
    if (!KxScript::readFile(fileName, &code, error))
        return false;
    return runCode(code, fileName, error);
}

// Returns false with "name:line: message" in *error, if given, when the code cannot run to its
// end. Calls may nest: a script that starts another one adds a second entry to m_files until the
// inner run ends.
bool KxScriptEngine::runCode(const QString &code, const QString &fileName, QString *error)
{
    const QString name = fileName.isEmpty() ? QStringLiteral("script") : fileName;
    // The engine would silently stop reading at a NUL and report success.
    const int nul = code.indexOf(QChar(0));
    if (nul >= 0) {
        if (error)
            *error = QStringLiteral("%1:%2: the script contains a NUL character").arg(name).arg(code.leftRef(nul).count(QLatin1Char('\n')) + 1);
        return false;
    }
    // An entry is added even without a file name. It pairs with removeLast() below and keeps
    // currentFileName() from naming the outer script while unnamed code runs.
    m_files.append(fileName.isEmpty() ? QString() : QFileInfo(fileName).absoluteFilePath());
    // The script's result value is dropped; success is judged by the exception state alone.
    evaluate(code, name, 1);
    m_files.removeLast();
    if (!hasUncaughtException())
        return true;
    // The exception and its line are read before clearExceptions(), which discards both.
    const QScriptValue exception = uncaughtException();
    const int line = uncaughtExceptionLineNumber();
    if (error)
        *error = QStringLiteral("%1:%2: %3").arg(name).arg(line).arg(exception.toString());
    clearExceptions();
    return false;
}
