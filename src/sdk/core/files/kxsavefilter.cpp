/*
 * Keeps a list of the living save filters and can run one without asking the user anything. The
 * constructor and destructor maintain the list, which findFilter() searches by class name, while
 * createFilter() makes new filters through the plug-in class factories. saveWithoutDialogs() asks
 * the filter for objections, prepares its options frame if it has one, and then writes.
 */
#include "kxsavefilter.h"

#include "kxclassfactory.h"
#include "kxoptionsframe.h"
#include "kxpluginmgr.h"

#include <QScopedPointer>

namespace {
QList<KxSaveFilter *> &registry()
{
    // Built on first use, so a filter constructed during static initialization already finds a
    // list.
    static QList<KxSaveFilter *> filters;
    return filters;
}
}

KxSaveFilter::KxSaveFilter(const QString &description, QObject *parent)
    : KxFileIO(description, parent)
{
    registry().append(this);
}

KxSaveFilter::~KxSaveFilter()
{
    registry().removeAll(this);
}

KxOptionsFrame *KxSaveFilter::createOptionsFrame()
{
    return nullptr;
}

void KxSaveFilter::initOptionsFrame(KxOptionsFrame *)
{
}

QString KxSaveFilter::checkBeforeSave()
{
    return QString();
}

QString KxSaveFilter::getResultText(int code) const
{
    return resultText(code);
}

int KxSaveFilter::getFileMode() const
{
    return 0;
}

QString KxSaveFilter::getFileFilter() const
{
    return QString();
}

int KxSaveFilter::saveWithoutDialogs(const QString &fileName, QString *message)
{
    const QString problem = checkBeforeSave();
    if (!problem.isEmpty()) {
        if (message)
            *message = problem;
        return Refused;
    }
    QScopedPointer<KxOptionsFrame> frame(createOptionsFrame());
    // A filter without options returns no frame, and writePreset() then receives null.
    if (frame) {
        initOptionsFrame(frame.data());
        frame->applySelection();
    }
    const int code = writePreset(fileName, getFileMode(), frame.data());
    if (code != Success && message)
        *message = getResultText(code);
    return code;
}

QList<KxSaveFilter *> KxSaveFilter::getFilters()
{
    return registry();
}

KxSaveFilter *KxSaveFilter::findFilter(const QString &className)
{
    // With several filters of one class, the one constructed first wins.
    for (KxSaveFilter *filter : qAsConst(registry())) {
        if (className == QLatin1String(filter->metaObject()->className()))
            return filter;
    }
    return nullptr;
}

KxSaveFilter *KxSaveFilter::createFilter(const QString &className)
{
    KxClassFactory *factory = kxPluginMgr->findClassFactory(className);
    if (!factory || !factory->metaObject())
        return nullptr;
    // Only filters are made: a pane or an action would come to life here.
    for (const QMetaObject *meta = factory->metaObject(); meta; meta = meta->superClass()) {
        if (meta != &KxSaveFilter::staticMetaObject)
            continue;
        QObject *object = factory->createObject();
        if (auto *filter = qobject_cast<KxSaveFilter *>(object)) {
            // The caller becomes the owner; the constructor has already put the filter in the
            // list.
            filter->setParent(nullptr);
            return filter;
        }
        delete object;
        return nullptr;
    }
    return nullptr;
}
