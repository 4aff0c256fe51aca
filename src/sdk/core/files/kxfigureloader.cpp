#include "kxfigureloader.h"
#include "kxbone.h"
#include "kxbvhimporter.h"
#include "kxfloatproperty.h"
#include "kxmorph.h"
#include "kxobject.h"
#include "kxrotationorder.h"
#include "kxskeleton.h"
#include "kxundostack.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>
#include <functional>
#include <memory>

namespace {

const int kFormatVersion = 1;

// Collects the first problem found; every reader stops at it.
class Reader
{
public:
    explicit Reader(const QString &fileName) : m_fileName(fileName) {}

    bool fail(const QString &what)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1: %2").arg(m_fileName, what);
        return false;
    }
    QString error() const { return m_error; }

    bool string(const QJsonObject &o, const char *key, const QString &where, QString *out, bool required)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) {
            if (required)
                return fail(QStringLiteral("%1 has no \"%2\"").arg(where, QLatin1String(key)));
            return true;
        }
        if (!v.isString())
            return fail(QStringLiteral("%1: \"%2\" must be a string").arg(where, QLatin1String(key)));
        *out = v.toString();
        return true;
    }

    bool number(const QJsonObject &o, const char *key, const QString &where, float *out)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        if (!v.isDouble() || !std::isfinite(float(v.toDouble())))
            return fail(QStringLiteral("%1: \"%2\" must be a finite number").arg(where, QLatin1String(key)));
        *out = float(v.toDouble());
        return true;
    }

    bool boolean(const QJsonObject &o, const char *key, const QString &where, bool *out)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        if (!v.isBool())
            return fail(QStringLiteral("%1: \"%2\" must be true or false").arg(where, QLatin1String(key)));
        *out = v.toBool();
        return true;
    }

    bool vector(const QJsonObject &o, const char *key, const QString &where, KxVec3 *out)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        const QJsonArray a = v.toArray();
        bool ok = v.isArray() && a.size() == 3;
        for (int i = 0; ok && i < 3; ++i)
            ok = a.at(i).isDouble() && std::isfinite(float(a.at(i).toDouble()));
        if (!ok)
            return fail(QStringLiteral("%1: \"%2\" must be an array of three finite numbers").arg(where, QLatin1String(key)));
        out->setValue(float(a.at(0).toDouble()), float(a.at(1).toDouble()), float(a.at(2).toDouble()));
        return true;
    }

    bool order(const QJsonObject &o, const QString &where, KxRotationOrder *out)
    {
        QString text;
        if (!string(o, "rotationOrder", where, &text, false))
            return false;
        if (text.isEmpty() && !o.contains(QLatin1String("rotationOrder")))
            return true;
        if (!KxRotationOrder::fromString(text, out))
            return fail(QStringLiteral("%1: bad rotation order \"%2\" (use XYZ, XZY, YXZ, YZX, ZXY or ZYX)").arg(where, text));
        return true;
    }

    bool array(const QJsonObject &o, const char *key, QJsonArray *out)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        if (!v.isArray())
            return fail(QStringLiteral("\"%1\" must be an array").arg(QLatin1String(key)));
        *out = v.toArray();
        return true;
    }

private:
    QString m_fileName;
    QString m_error;
};

struct BoneEntry
{
    QString name;
    QString label;
    QString parent;
    QString follow;
    KxVec3 origin;
    KxRotationOrder order;
    bool hidden = false;
};

QString describe(const char *kind, int index, const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("%1 %2").arg(QLatin1String(kind)).arg(index + 1);
    return QStringLiteral("%1 %2 (\"%3\")").arg(QLatin1String(kind)).arg(index + 1).arg(name);
}

}

KxSkeleton *KxFigureLoader::load(const QString &fileName, QString *error)
{
    if (KxBvhImporter::isBvhFile(fileName))
        return KxBvhImporter::importFigure(fileName, 1.0, error);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: cannot be read: %2").arg(fileName, file.errorString());
        return nullptr;
    }
    return fromJson(file.readAll(), fileName, error);
}

KxSkeleton *KxFigureLoader::fromJson(const QByteArray &json, const QString &fileName, QString *error)
{
    Reader r(fileName);
    auto done = [&](KxSkeleton *figure) {
        if (error)
            *error = figure ? QString() : r.error();
        return figure;
    };

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        r.fail(QStringLiteral("invalid JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString()));
        return done(nullptr);
    }
    if (!doc.isObject()) {
        r.fail(QStringLiteral("a figure must be a JSON object"));
        return done(nullptr);
    }
    const QJsonObject root = doc.object();

    const QJsonValue version = root.value(QLatin1String("version"));
    if (!version.isUndefined() && (!version.isDouble() || version.toDouble() != kFormatVersion)) {
        r.fail(QStringLiteral("unsupported figure format version %1 (this program reads version %2)")
                   .arg(version.toVariant().toString()).arg(kFormatVersion));
        return done(nullptr);
    }

    QString name, label;
    KxVec3 origin;
    KxRotationOrder figureOrder;
    QJsonArray bonesJson, morphsJson, propsJson;
    const QString figureWhere = QStringLiteral("the figure");
    if (!r.string(root, "name", figureWhere, &name, true) || !r.string(root, "label", figureWhere, &label, false)
        || !r.vector(root, "origin", figureWhere, &origin) || !r.order(root, figureWhere, &figureOrder)
        || !r.array(root, "bones", &bonesJson) || !r.array(root, "morphs", &morphsJson)
        || !r.array(root, "properties", &propsJson))
        return done(nullptr);
    if (name.trimmed().isEmpty()) {
        r.fail(QStringLiteral("the figure's name is empty"));
        return done(nullptr);
    }

    // Bones: read and check every entry before building anything.
    QVector<BoneEntry> entries;
    QHash<QString, int> byName;
    for (int i = 0; i < bonesJson.size(); ++i) {
        if (!bonesJson.at(i).isObject()) {
            r.fail(QStringLiteral("bone %1 is not an object").arg(i + 1));
            return done(nullptr);
        }
        const QJsonObject o = bonesJson.at(i).toObject();
        BoneEntry entry;
        QString where = describe("bone", i, QString());
        if (!r.string(o, "name", where, &entry.name, true))
            return done(nullptr);
        where = describe("bone", i, entry.name);
        if (entry.name.trimmed().isEmpty()) {
            r.fail(QStringLiteral("%1 has an empty name").arg(where));
            return done(nullptr);
        }
        if (entry.name == name) {
            r.fail(QStringLiteral("%1 has the figure's own name").arg(where));
            return done(nullptr);
        }
        if (byName.contains(entry.name)) {
            r.fail(QStringLiteral("duplicate bone name \"%1\" (bones %2 and %3)")
                       .arg(entry.name).arg(byName.value(entry.name) + 1).arg(i + 1));
            return done(nullptr);
        }
        if (!r.string(o, "label", where, &entry.label, false) || !r.string(o, "parent", where, &entry.parent, false)
            || !r.string(o, "follow", where, &entry.follow, false) || !r.vector(o, "origin", where, &entry.origin)
            || !r.order(o, where, &entry.order) || !r.boolean(o, "hidden", where, &entry.hidden))
            return done(nullptr);
        byName.insert(entry.name, i);
        entries.append(entry);
    }
    for (int i = 0; i < entries.size(); ++i) {
        const BoneEntry &s = entries.at(i);
        const QString where = describe("bone", i, s.name);
        if (!s.parent.isEmpty() && !byName.contains(s.parent)) {
            r.fail(QStringLiteral("%1: unknown parent \"%2\"").arg(where, s.parent));
            return done(nullptr);
        }
        if (!s.follow.isEmpty() && !byName.contains(s.follow)) {
            r.fail(QStringLiteral("%1: unknown follow bone \"%2\"").arg(where, s.follow));
            return done(nullptr);
        }
    }
    // Parent and follow links must not loop back.
    for (int i = 0; i < entries.size(); ++i) {
        for (int link = 0; link < 2; ++link) {
            QSet<int> seen;
            int at = i;
            while (true) {
                const QString &next = link == 0 ? entries.at(at).parent : entries.at(at).follow;
                if (next.isEmpty())
                    break;
                seen.insert(at);
                at = byName.value(next);
                if (seen.contains(at)) {
                    r.fail(QStringLiteral("%1: its %2 links form a cycle")
                               .arg(describe("bone", i, entries.at(i).name),
                                    link == 0 ? QStringLiteral("parent") : QStringLiteral("follow")));
                    return done(nullptr);
                }
            }
        }
    }

    // Morphs.
    struct MorphEntry { QString name; float value = 0.0f; bool hidden = false; };
    QVector<MorphEntry> morphs;
    QSet<QString> morphNames;
    for (int i = 0; i < morphsJson.size(); ++i) {
        if (!morphsJson.at(i).isObject()) {
            r.fail(QStringLiteral("morph %1 is not an object").arg(i + 1));
            return done(nullptr);
        }
        const QJsonObject o = morphsJson.at(i).toObject();
        MorphEntry m;
        if (!r.string(o, "name", describe("morph", i, QString()), &m.name, true))
            return done(nullptr);
        const QString where = describe("morph", i, m.name);
        if (m.name.trimmed().isEmpty() || morphNames.contains(m.name)) {
            r.fail(QStringLiteral("%1: %2").arg(where, m.name.trimmed().isEmpty() ? QStringLiteral("empty name")
                                                                                   : QStringLiteral("duplicate morph name")));
            return done(nullptr);
        }
        if (!r.number(o, "value", where, &m.value) || !r.boolean(o, "hidden", where, &m.hidden))
            return done(nullptr);
        morphNames.insert(m.name);
        morphs.append(m);
    }

    // Extra properties of the figure node.
    struct PropEntry { QString name, label; float value = 0.0f, min = 0.0f, max = 1.0f; bool hidden = false, animatable = true; };
    QVector<PropEntry> props;
    QSet<QString> propNames;
    {
        KxNode probe;  // the transform control names are taken
        for (int i = 0; i < probe.getNumProperties(); ++i)
            propNames.insert(probe.getProperty(i)->getName());
    }
    for (int i = 0; i < propsJson.size(); ++i) {
        if (!propsJson.at(i).isObject()) {
            r.fail(QStringLiteral("property %1 is not an object").arg(i + 1));
            return done(nullptr);
        }
        const QJsonObject o = propsJson.at(i).toObject();
        PropEntry p;
        if (!r.string(o, "name", describe("property", i, QString()), &p.name, true))
            return done(nullptr);
        const QString where = describe("property", i, p.name);
        if (p.name.trimmed().isEmpty() || propNames.contains(p.name)) {
            r.fail(QStringLiteral("%1: %2").arg(where, p.name.trimmed().isEmpty() ? QStringLiteral("empty name")
                                                                                   : QStringLiteral("the name is already taken")));
            return done(nullptr);
        }
        if (!r.string(o, "label", where, &p.label, false) || !r.number(o, "value", where, &p.value)
            || !r.number(o, "min", where, &p.min) || !r.number(o, "max", where, &p.max)
            || !r.boolean(o, "hidden", where, &p.hidden) || !r.boolean(o, "animatable", where, &p.animatable))
            return done(nullptr);
        if (p.min > p.max) {
            r.fail(QStringLiteral("%1: min %2 is greater than max %3").arg(where).arg(p.min).arg(p.max));
            return done(nullptr);
        }
        if (p.value < p.min || p.value > p.max) {
            r.fail(QStringLiteral("%1: value %2 lies outside %3..%4").arg(where).arg(p.value).arg(p.min).arg(p.max));
            return done(nullptr);
        }
        propNames.insert(p.name);
        props.append(p);
    }

    // Everything checked: build. Parents are added before their children,
    // otherwise in file order.
    // Loading is not an edit: initial values make no undo steps.
    const bool undoWasEnabled = kxUndoStack->isEnabled();
    kxUndoStack->setEnabled(false);
    auto figure = std::make_unique<KxSkeleton>(name);
    figure->setLabel(label);
    figure->setOrigin(origin);
    figure->setRotationOrder(figureOrder);

    QVector<KxBone *> bones(entries.size(), nullptr);
    std::function<void(int)> build = [&](int i) {
        if (bones[i])
            return;
        const BoneEntry &s = entries.at(i);
        KxBone *parent = nullptr;
        KxVec3 parentOrigin;
        if (!s.parent.isEmpty()) {
            const int p = byName.value(s.parent);
            build(p);
            parent = bones[p];
            parentOrigin = entries.at(p).origin;
        }
        auto *bone = new KxBone(s.name);
        bone->setLabel(s.label);
        bone->setHidden(s.hidden);
        bone->setRotationOrder(s.order);
        // Files give rest positions in figure space; nodes keep offsets.
        bone->setOrigin(s.origin - parentOrigin);
        bone->setParentBone(parent);
        figure->addBone(bone);
        bones[i] = bone;
    };
    for (int i = 0; i < entries.size(); ++i)
        build(i);
    for (int i = 0; i < entries.size(); ++i) {
        if (!entries.at(i).follow.isEmpty())
            bones[i]->setFollowBone(bones[byName.value(entries.at(i).follow)]);
    }

    if (!morphs.isEmpty()) {
        auto *object = new KxObject(name);
        for (const MorphEntry &m : qAsConst(morphs)) {
            auto *morph = new KxMorph(m.name);
            morph->getValueChannel()->setHidden(m.hidden);
            morph->getValueChannel()->setStaticValue(m.value);
            object->addModifier(morph);
        }
        figure->setObject(object);
    }
    for (const PropEntry &p : qAsConst(props)) {
        auto *property = new KxFloatProperty(figure.get(), p.name, p.label);
        property->setRange(p.min, p.max);
        property->setStaticValue(p.value);
        property->setHidden(p.hidden);
        property->setCanAnimate(p.animatable);
        figure->addProperty(property);
    }
    kxUndoStack->setEnabled(undoWasEnabled);
    return done(figure.release());
}
