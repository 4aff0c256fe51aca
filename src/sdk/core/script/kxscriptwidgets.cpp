/*
 * Turns C++ factory functions into global script constructors. registerTypes() passes a maker and
 * an ownership to install() as template arguments, so each pair gets its own construct() that the
 * engine can call through a plain function pointer. When a script calls a constructor, construct()
 * reads the first argument as text, runs the maker and hands the new object to the engine under
 * that ownership.
 */
#include "kxscriptwidgets.h"

#include "kxpresethelper.h"
#include "kxscriptbox.h"
#include "kxscriptcombobox.h"
#include "kxscriptdialog.h"
#include "kxscriptfile.h"
#include "kxscriptlayout.h"
#include "kxscriptlistview.h"
#include "kxscriptpushbutton.h"
#include "kxscripttabwidget.h"
#include "kxsettingshelper.h"
#include "kxstringhelper.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScriptContext>
#include <QScriptEngine>

namespace {

// A missing or undefined argument gives an empty text; anything else goes through script string
// conversion, so the number 5 becomes "5".
QString firstText(QScriptContext *context)
{
    return context->argumentCount() > 0 && !context->argument(0).isUndefined() ? context->argument(0).toString()
                                                                                : QString();
}

// Ignores the text, so that types without a text constructor still fit the Maker signature.
template <class T>
QObject *makeHelper(const QString &)
{
    return new T;
}

template <class T>
QObject *makeWithText(const QString &text)
{
    return new T(text);
}

template <class T>
QObject *makePlain(const QString &)
{
    return new T;
}

QObject *makeFile(const QString &path)
{
    return new KxScriptFile(path);
}

QObject *makeContainer(const QString &)
{
    auto *box = new KxScriptBox;
    box->setObjectName(QStringLiteral("KxWidget"));
    // The style sheet's #KxWidget selector matches by the object name set above, so the two must
    // change together.
    box->setFlat(true);
    // Only the container itself: a selector for every QGroupBox would reach
    // the titled group boxes inside it and lay their contents over the title.
    box->setStyleSheet(QStringLiteral("QGroupBox#KxWidget { border: none; margin-top: 0; padding: 0; }"));
    return box;
}

// The one signature all makers share. It returns a QObject, not a QWidget, because the helpers are
// no widgets.
typedef QObject *(*Maker)(const QString &);

template <Maker make, QScriptEngine::ValueOwnership ownership>
QScriptValue construct(QScriptContext *context, QScriptEngine *engine)
{
    QObject *made = make(firstText(context));
    // Plain QObject helpers such as KxSettingsHelper skip the layout mark.
    if (made->isWidgetType())
        KxScriptLayout::markScriptMade(made);
    return engine->newQObject(made, ownership);
}

template <Maker make, QScriptEngine::ValueOwnership ownership>
void install(QScriptEngine *engine, const char *name, const QMetaObject *metaObject)
{
    // The 1 is only the length the function reports to scripts, not a limit; firstText() copes
    // with a call without arguments.
    QScriptValue constructor = engine->newFunction(construct<make, ownership>, 1);
    engine->globalObject().setProperty(QLatin1String(name), engine->newQMetaObject(metaObject, constructor));
}

}

namespace KxScriptWidgets {

void registerTypes(QScriptEngine *engine)
{
    // Helpers belong to the script; widgets are deleted with their parent,
    // or by the script when they never got one.
    const auto Script = QScriptEngine::ScriptOwnership;
    const auto Auto = QScriptEngine::AutoOwnership;
    install<makeFile, Script>(engine, "KxFile", &KxScriptFile::staticMetaObject);
    install<makeHelper<KxSettingsHelper>, Script>(engine, "KxSettingsHelper", &KxSettingsHelper::staticMetaObject);
    install<makeHelper<KxStringHelper>, Script>(engine, "KxStringHelper", &KxStringHelper::staticMetaObject);
    install<makeHelper<KxPresetHelper>, Script>(engine, "KxPresetHelper", &KxPresetHelper::staticMetaObject);
    // Unlike the entries below, the dialog belongs to the engine even if it has a parent.
    install<makeWithText<KxScriptDialog>, Script>(engine, "KxDialog", &KxScriptDialog::staticMetaObject);
    install<makeWithText<KxScriptBox>, Auto>(engine, "KxGroupBox", &KxScriptBox::staticMetaObject);
    // Shares its meta-object with KxGroupBox: only the maker differs, so scripts see the same
    // members on both.
    install<makeContainer, Auto>(engine, "KxWidget", &KxScriptBox::staticMetaObject);
    install<makePlain<KxScriptTabWidget>, Auto>(engine, "KxTabWidget", &KxScriptTabWidget::staticMetaObject);
    install<makePlain<KxScriptComboBox>, Auto>(engine, "KxComboBox", &KxScriptComboBox::staticMetaObject);
    install<makePlain<KxScriptListView>, Auto>(engine, "KxListView", &KxScriptListView::staticMetaObject);
    install<makeWithText<QCheckBox>, Auto>(engine, "KxCheckBox", &QCheckBox::staticMetaObject);
    install<makeWithText<QRadioButton>, Auto>(engine, "KxRadioButton", &QRadioButton::staticMetaObject);
    install<makeWithText<KxScriptPushButton>, Auto>(engine, "KxPushButton", &KxScriptPushButton::staticMetaObject);
    install<makeWithText<QLabel>, Auto>(engine, "KxLabel", &QLabel::staticMetaObject);
    install<makeWithText<QLineEdit>, Auto>(engine, "KxLineEdit", &QLineEdit::staticMetaObject);
}

}
