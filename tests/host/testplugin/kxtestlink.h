#ifndef KXTESTLINK_H
#define KXTESTLINK_H

#include "kxbase.h"
#include "kxvec3.h"

#include <QVariant>
#include <QVector>

class KxFloatProperty;
class KxNode;

// A scene-file object of the test plug-in that uses every section
// primitive: values of each type, references to a node, a float property
// and another object (any graph, cycles included).
class KxTestLink : public KxBase
{
    Q_OBJECT
    Q_PROPERTY(QString label READ getLabel WRITE setLabel)
    Q_PROPERTY(int number MEMBER m_number)
    Q_PROPERTY(double amount MEMBER m_amount)
    Q_PROPERTY(float ratio MEMBER m_ratio)
    Q_PROPERTY(bool flag MEMBER m_flag)
    Q_PROPERTY(QVariantList doubles READ doubles WRITE setDoubles)
    Q_PROPERTY(KxVec3 vec MEMBER m_vec)
    Q_PROPERTY(QObject *nodeRef READ nodeRef WRITE setNodeRef)
    Q_PROPERTY(QObject *propertyRef READ propertyRef WRITE setPropertyRef)
    Q_PROPERTY(QObject *next READ next WRITE setNext)
    Q_PROPERTY(bool failSave MEMBER m_failSave)
    Q_PROPERTY(bool extraSection MEMBER m_extraSection)
    Q_PROPERTY(QObject *futureRef READ futureRef WRITE setFutureRef)
    Q_PROPERTY(int referencesRead READ referencesRead)
    Q_PROPERTY(int referencesAtPostLoad READ referencesAtPostLoad)
    Q_PROPERTY(bool referenceAfterPostLoad READ referenceAfterPostLoad)
    Q_PROPERTY(int postLoadCalls READ postLoadCalls)
public:
    enum Mood { Calm = 0, Busy = 7 };
    Q_ENUM(Mood)

    KxTestLink();
    ~KxTestLink() override;

    // Links own nothing and nobody owns them; a harness that loads many
    // files cleans up with these.
    static int liveCount();
    static void deleteAll();

    void loadSection(KxInFile *file, short id) override;
    void setPointer(const KxInFile *file, short id, short index, KxBase *object) override;
    void postLoadFile(const KxInFile *file) override;
    void save(KxOutFile *file) const override;

    QVariantList doubles() const;
    void setDoubles(const QVariantList &values);
    QObject *nodeRef() const;
    void setNodeRef(QObject *node);
    QObject *propertyRef() const;
    void setPropertyRef(QObject *property);
    QObject *futureRef() const { return m_future; }
    void setFutureRef(QObject *object) { m_future = qobject_cast<KxBase *>(object); }
    QObject *next() const { return m_next; }
    // Deliberately unchecked, so that a file can hold a reference of the
    // wrong class.
    void setNext(QObject *next) { m_next = qobject_cast<KxBase *>(next); }
    int referencesRead() const { return m_referencesRead; }
    int referencesAtPostLoad() const { return m_referencesAtPostLoad; }
    bool referenceAfterPostLoad() const { return m_referenceAfterPostLoad; }
    int postLoadCalls() const { return m_postLoadCalls; }

public Q_SLOTS:
    QString getLabel() const { return m_label; }
    void setLabel(const QString &label) { m_label = label; }
    // Scripts pass a link here; anything else converts to null.
    bool setNextLink(KxTestLink *link);
    KxTestLink *getNextLink() const { return qobject_cast<KxTestLink *>(m_next); }
    void setVec(const KxVec3 &vec) { m_vec = vec; }
    // Forgets the fix-ups of earlier loads, before a load whose order is
    // checked.
    void resetLoadOrderCheck();
    // KxTestOther objects alive in this process.
    int liveOthers() const;
    KxVec3 getVec() const { return m_vec; }

private:
    QString m_label;
    int m_number = 0;
    double m_amount = 0;
    float m_ratio = 0;
    bool m_flag = false;
    QVector<double> m_doubles;
    KxVec3 m_vec;
    KxNode *m_node = nullptr;
    KxFloatProperty *m_property = nullptr;
    KxBase *m_next = nullptr;
    KxBase *m_future = nullptr;
    bool m_failSave = false;
    bool m_extraSection = false;
    int m_referencesRead = 0;
    int m_referencesSet = 0;
    int m_referencesAtPostLoad = -1;
    bool m_referenceAfterPostLoad = false;
    int m_postLoadCalls = 0;
};

#endif
