/*
 * Fixes the numbering of host objects that a scene file's references rely on, and holds the size
 * limit for scene files. enumerateNode() appends a node and what hangs on it to a list, so an
 * object's index there is its number; floatProperties() gives it the properties in node order. The
 * limit is one value shared by the whole process.
 */
#include "kxscenefileformat_p.h"

#include "kxbone.h"
#include "kxfloatproperty.h"
#include "kxmorph.h"
#include "kxnode.h"
#include "kxobject.h"
#include "kxscenefile.h"
#include "kxskeleton.h"

namespace KxSceneFileFormat {

QList<KxFloatProperty *> floatProperties(const KxNode *node)
{
    QList<KxFloatProperty *> list;
    for (int i = 0; i < node->getNumProperties(); ++i) {
        if (auto *p = qobject_cast<KxFloatProperty *>(node->getProperty(i)))
            list.append(p);
    }
    return list;
}

void enumerateNode(KxNode *node, QVector<KxBase *> *list)
{
    list->append(node);
    for (KxFloatProperty *p : floatProperties(node))
        list->append(p);
    if (KxObject *object = node->getObject()) {
        list->append(object);
        for (int m = 0; m < object->getNumModifiers(); ++m) {
            KxModifier *modifier = object->getModifier(m);
            list->append(modifier);
            if (auto *morph = qobject_cast<KxMorph *>(modifier)) {
                if (morph->getValueChannel())
                    list->append(morph->getValueChannel());
            }
        }
    }
    if (auto *skeleton = qobject_cast<KxSkeleton *>(node)) {
        // Bones are excluded so that the recursion stops at a figure's bones and does not expand
        // them again.
        if (skeleton->getSkeleton() == skeleton && !qobject_cast<KxBone *>(node)) {
            for (KxBone *bone : skeleton->getAllBones())
                enumerateNode(bone, list);
        }
    }
}

}

namespace {
qint64 s_maxFileSize = KxSceneFile::MaxFileSize;
}

qint64 KxSceneFile::maxFileSize()
{
    return s_maxFileSize;
}

void KxSceneFile::setMaxFileSize(qint64 bytes)
{
    // A limit of 0 or below becomes 1 byte.
    s_maxFileSize = qBound<qint64>(1, bytes, MaxFileSize);
}
