/*
 * Turns a figure file into a new skeleton with its bones, morphs and properties. BVH and glTF
 * files go straight to their own importers, and other files are read as JSON. The JSON path has
 * two phases: FigureFile first copies the document into plain entry structs and checks them, then
 * creates the scene objects from those entries. Reader fetches typed values and keeps the error
 * text, so a chain of reads can stop at the first false. The build phase reports no errors and
 * relies on the earlier checks, above all that links name known bones and form no loops.
 */
#include "kxfigureloader.h"
#include "kxbone.h"
#include "kxbvhimporter.h"
#include "kxfloatproperty.h"
#include "kxgltfimporter.h"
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
#include <QScopeGuard>
#include <QSet>

#include <cmath>
#include <memory>

namespace {

const int kFormatVersion = 1;

// Collects the first problem found; every reader stops at it.
class Reader
{
public:
    explicit Reader(const QString &fileName) : m_fileName(fileName) {}

    // The result is false in every case, so a caller can record a problem and leave with one
    // return statement. A message that arrives after the first is dropped, which keeps the
    // earliest cause.
    bool fail(const QString &what)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1: %2").arg(m_fileName, what);
        return false;
    }
    QString error() const { return m_error; }

    // A missing key and an explicit null count as the same thing here: an error if the key is
    // required, otherwise success with *out left at the caller's default. The number, boolean,
    // vector and array readers accept only a missing key, so null is an error there.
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
        // Names travel on through C strings and script literals, where a
        // NUL would end them.
        if (v.toString().contains(QChar(0)))
            return fail(QStringLiteral("%1: \"%2\" holds a NUL character").arg(where, QLatin1String(key)));
        *out = v.toString();
        return true;
    }

    bool number(const QJsonObject &o, const char *key, const QString &where, float *out)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        // Finiteness is tested after narrowing to float, because 1e39 is a finite double but too
        // large for a float and would be stored as infinity.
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
        // toArray() gives an empty array for any other type, so the size test alone would already
        // refuse it. The loop stops at the first bad element, and *out is written only once all
        // three have passed.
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
        // Only a missing key keeps the caller's default order. A key that is present but null or
        // empty also leaves the text empty, yet it goes on to fromString() like any other text.
        if (text.isEmpty() && !o.contains(QLatin1String("rotationOrder")))
            return true;
        if (!KxRotationOrder::fromString(text, out))
            return fail(QStringLiteral("%1: bad rotation order \"%2\" (use XYZ, XZY, YXZ, YZX, ZXY or ZYX)").arg(where, text));
        return true;
    }

    // Used for the top-level lists only, so the message needs no place name. A missing list leaves
    // *out as it was, which for the figure's lists means empty and so no entries.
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

// A bone as the file gives it, with links still held as names. They are resolved through m_byName,
// so a bone may refer to one that comes later in the file.
struct BoneEntry
{
    QString name;
    QString label;
    // Empty means a root bone.
    QString parent;
    // Empty means that no follow bone is set.
    QString follow;
    // Rest position in figure space, not relative to the parent; buildBones() does the conversion.
    KxVec3 origin;
    KxRotationOrder order;
    bool hidden = false;
};

struct MorphEntry
{
    QString name;
    float value = 0.0f;
    bool hidden = false;
};

struct PropertyEntry
{
    QString name, label;
    float value = 0.0f, min = 0.0f, max = 1.0f;
    bool hidden = false, animatable = true;
};

// Names an entry for messages, counting from one: index 0 gives bone 1, or bone 1 ("hip") once the
// name is known.
QString describe(const char *kind, int index, const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("%1 %2").arg(QLatin1String(kind)).arg(index + 1);
    return QStringLiteral("%1 %2 (\"%3\")").arg(QLatin1String(kind)).arg(index + 1).arg(name);
}

// One figure file: every entry is read and checked before anything is built.
class FigureFile
{
public:
    explicit FigureFile(const QString &fileName) : m_r(fileName) {}
    KxSkeleton *load(const QByteArray &json);
    QString error() const { return m_r.error(); }

private:
    bool parse(const QByteArray &json);
    bool readVersion();
    bool readFigure();
    bool readBones();
    bool checkLinks();
    int firstInLoop(bool parentLinks) const;
    bool checkLoops();
    bool readMorphs();
    bool readProperties();
    KxSkeleton *build() const;
    void buildBones(KxSkeleton *figure) const;
    void buildMorphs(KxSkeleton *figure) const;
    void buildProperties(KxSkeleton *figure) const;

    Reader m_r;
    QJsonObject m_root;
    QString m_name, m_label;
    KxVec3 m_origin;
    KxRotationOrder m_order;
    QJsonArray m_bonesJson, m_morphsJson, m_propsJson;
    QVector<BoneEntry> m_bones;
    // Maps a bone's name to its index in m_bones, which is also its index in the JSON array
    // because a bad entry ends the load instead of being skipped.
    QHash<QString, int> m_byName;
    QVector<MorphEntry> m_morphs;
    QVector<PropertyEntry> m_props;
};

// The order of the steps matters, and the first failure skips the rest. readFigure() fills the
// JSON lists and the figure's name that the later readers use. checkLinks() must precede
// checkLoops(), since looking up an unknown name yields index 0 and would pass for a link to the
// first bone. checkLoops() must precede build(), whose climb up the parent chain would not end in
// a cycle.
KxSkeleton *FigureFile::load(const QByteArray &json)
{
    if (!parse(json) || !readVersion() || !readFigure() || !readBones() || !checkLinks() || !checkLoops()
        || !readMorphs() || !readProperties())
        return nullptr;
    return build();
}

bool FigureFile::parse(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return m_r.fail(QStringLiteral("invalid JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString()));
    if (!doc.isObject())
        return m_r.fail(QStringLiteral("a figure must be a JSON object"));
    m_root = doc.object();
    return true;
}

bool FigureFile::readVersion()
{
    // A file without a version is accepted and read as the current format; an explicit null is
    // not.
    const QJsonValue version = m_root.value(QLatin1String("version"));
    if (version.isUndefined())
        return true;
    if (!version.isDouble())
        return m_r.fail(QStringLiteral("\"version\" must be a number (this program reads version %1)").arg(kFormatVersion));
    // Compared as a double, so 1.5 is refused instead of being cut down to 1.
    if (version.toDouble() != kFormatVersion)
        return m_r.fail(QStringLiteral("unsupported figure format version %1 (this program reads version %2)")
                            .arg(version.toVariant().toString()).arg(kFormatVersion));
    return true;
}

bool FigureFile::readFigure()
{
    const QString where = QStringLiteral("the figure");
    if (!m_r.string(m_root, "name", where, &m_name, true) || !m_r.string(m_root, "label", where, &m_label, false)
        || !m_r.vector(m_root, "origin", where, &m_origin) || !m_r.order(m_root, where, &m_order)
        || !m_r.array(m_root, "bones", &m_bonesJson) || !m_r.array(m_root, "morphs", &m_morphsJson)
        || !m_r.array(m_root, "properties", &m_propsJson))
        return false;
    // Trimming is for the test only: a name of nothing but blanks is refused, while blanks around
    // a real name are kept.
    if (m_name.trimmed().isEmpty())
        return m_r.fail(QStringLiteral("the figure's name is empty"));
    return true;
}

bool FigureFile::readBones()
{
    m_bones.reserve(m_bonesJson.size());
    m_byName.reserve(m_bonesJson.size());
    for (int i = 0; i < m_bonesJson.size(); ++i) {
        if (!m_bonesJson.at(i).isObject())
            return m_r.fail(QStringLiteral("bone %1 is not an object").arg(i + 1));
        const QJsonObject o = m_bonesJson.at(i).toObject();
        BoneEntry entry;
        // The name is not known yet, so errors about the name itself can give only the position.
        // The text is rebuilt with the name right after it is read.
        QString where = describe("bone", i, QString());
        if (!m_r.string(o, "name", where, &entry.name, true))
            return false;
        where = describe("bone", i, entry.name);
        if (entry.name.trimmed().isEmpty())
            return m_r.fail(QStringLiteral("%1 has an empty name").arg(where));
        if (entry.name == m_name)
            return m_r.fail(QStringLiteral("%1 has the figure's own name").arg(where));
        // Names must be unique because links refer to bones by name alone. The match is exact, so
        // names that differ in case or outer blanks count as different.
        const auto known = m_byName.constFind(entry.name);
        if (known != m_byName.constEnd())
            return m_r.fail(QStringLiteral("duplicate bone name \"%1\" (bones %2 and %3)")
                                .arg(entry.name).arg(known.value() + 1).arg(i + 1));
        if (!m_r.string(o, "label", where, &entry.label, false) || !m_r.string(o, "parent", where, &entry.parent, false)
            || !m_r.string(o, "follow", where, &entry.follow, false) || !m_r.vector(o, "origin", where, &entry.origin)
            || !m_r.order(o, where, &entry.order) || !m_r.boolean(o, "hidden", where, &entry.hidden))
            return false;
        m_byName.insert(entry.name, i);
        m_bones.append(entry);
    }
    return true;
}

// Runs after all bones are read, so that a link to a later bone is not taken for an unknown one.
// From here on, a lookup of any non-empty link in m_byName finds a real entry.
bool FigureFile::checkLinks()
{
    for (int i = 0; i < m_bones.size(); ++i) {
        const BoneEntry &b = m_bones.at(i);
        const QString where = describe("bone", i, b.name);
        if (!b.parent.isEmpty() && !m_byName.contains(b.parent))
            return m_r.fail(QStringLiteral("%1: unknown parent \"%2\"").arg(where, b.parent));
        if (!b.follow.isEmpty() && !m_byName.contains(b.follow))
            return m_r.fail(QStringLiteral("%1: unknown follow bone \"%2\"").arg(where, b.follow));
    }
    return true;
}

// The first bone whose chain of parent (or follow) links runs into a loop,
// or -1. Each bone is walked over once: a walk stops at a bone whose chain
// is already known to end.
int FigureFile::firstInLoop(bool parentLinks) const
{
    // OnWalk marks bones of the current walk, and Ends marks those whose chain is known to reach a
    // bone without a link. Keeping the two apart tells a loop from a chain that merely joins an
    // earlier one.
    enum State : char { Unseen, OnWalk, Ends };
    QVector<char> state(m_bones.size(), Unseen);
    QVector<int> walk;
    for (int i = 0; i < m_bones.size(); ++i) {
        walk.clear();
        int at = i;
        while (at >= 0 && state[at] == Unseen) {
            state[at] = OnWalk;
            walk.append(at);
            const QString &next = parentLinks ? m_bones.at(at).parent : m_bones.at(at).follow;
            at = next.isEmpty() ? -1 : m_byName.value(next);
        }
        // The walk has met itself. The result is the bone it started from, which may lie outside
        // the loop: if bone 0 links to 1, 1 to 2 and 2 back to 1, the answer is 0.
        if (at >= 0 && state[at] == OnWalk)
            return i;
        // The walk ran off the end or reached a bone marked Ends, so every bone on it ends too.
        for (int w : qAsConst(walk))
            state[w] = Ends;
    }
    return -1;
}

// Parent and follow links are checked as two separate graphs, so a bone may follow its own child
// without that counting as a cycle.
bool FigureFile::checkLoops()
{
    const int parentLoop = firstInLoop(true);
    const int followLoop = firstInLoop(false);
    if (parentLoop < 0 && followLoop < 0)
        return true;
    // Reports the loop found at the lower index, and the parent one on a tie. With a parent loop
    // at 4 and a follow loop at 2, the message names bone 3 and its follow links.
    const bool parent = parentLoop >= 0 && (followLoop < 0 || parentLoop <= followLoop);
    const int i = parent ? parentLoop : followLoop;
    return m_r.fail(QStringLiteral("%1: its %2 links form a cycle")
                        .arg(describe("bone", i, m_bones.at(i).name),
                             parent ? QStringLiteral("parent") : QStringLiteral("follow")));
}

bool FigureFile::readMorphs()
{
    // Morph names need to be unique only among themselves; they are not compared with bone or
    // property names.
    QSet<QString> names;
    for (int i = 0; i < m_morphsJson.size(); ++i) {
        if (!m_morphsJson.at(i).isObject())
            return m_r.fail(QStringLiteral("morph %1 is not an object").arg(i + 1));
        const QJsonObject o = m_morphsJson.at(i).toObject();
        MorphEntry m;
        if (!m_r.string(o, "name", describe("morph", i, QString()), &m.name, true))
            return false;
        const QString where = describe("morph", i, m.name);
        if (m.name.trimmed().isEmpty() || names.contains(m.name))
            return m_r.fail(QStringLiteral("%1: %2").arg(where, m.name.trimmed().isEmpty() ? QStringLiteral("empty name")
                                                                                         : QStringLiteral("duplicate morph name")));
        if (!m_r.number(o, "value", where, &m.value) || !m_r.boolean(o, "hidden", where, &m.hidden))
            return false;
        names.insert(m.name);
        m_morphs.append(m);
    }
    return true;
}

bool FigureFile::readProperties()
{
    // Holds the names of a plain node's own properties as well as those read so far, so one lookup
    // catches both kinds of clash.
    QSet<QString> names;
    {
        KxNode probe;  // the transform control names are taken
        for (int i = 0; i < probe.getNumProperties(); ++i)
            names.insert(probe.getProperty(i)->getName());
    }
    for (int i = 0; i < m_propsJson.size(); ++i) {
        if (!m_propsJson.at(i).isObject())
            return m_r.fail(QStringLiteral("property %1 is not an object").arg(i + 1));
        const QJsonObject o = m_propsJson.at(i).toObject();
        PropertyEntry p;
        if (!m_r.string(o, "name", describe("property", i, QString()), &p.name, true))
            return false;
        const QString where = describe("property", i, p.name);
        if (p.name.trimmed().isEmpty() || names.contains(p.name))
            return m_r.fail(QStringLiteral("%1: %2").arg(where, p.name.trimmed().isEmpty() ? QStringLiteral("empty name")
                                                                                         : QStringLiteral("the name is already taken")));
        if (!m_r.string(o, "label", where, &p.label, false) || !m_r.number(o, "value", where, &p.value)
            || !m_r.number(o, "min", where, &p.min) || !m_r.number(o, "max", where, &p.max)
            || !m_r.boolean(o, "hidden", where, &p.hidden) || !m_r.boolean(o, "animatable", where, &p.animatable))
            return false;
        // Equal limits are allowed, and the value must then match them exactly. A min of 2 without
        // a max fails here, since max defaults to 1.
        if (p.min > p.max)
            return m_r.fail(QStringLiteral("%1: min %2 is greater than max %3").arg(where).arg(p.min).arg(p.max));
        if (p.value < p.min || p.value > p.max)
            return m_r.fail(QStringLiteral("%1: value %2 lies outside %3..%4").arg(where).arg(p.value).arg(p.min).arg(p.max));
        names.insert(p.name);
        m_props.append(p);
    }
    return true;
}

KxSkeleton *FigureFile::build() const
{
    // Loading is not an edit: initial values make no undo steps.
    const bool undoWasEnabled = kxUndoStack->isEnabled();
    kxUndoStack->setEnabled(false);
    // Puts back the earlier state instead of simply enabling, so a caller that had already turned
    // undo off finds it still off. The guard runs on every way out of the function.
    const auto restoreUndo = qScopeGuard([undoWasEnabled] { kxUndoStack->setEnabled(undoWasEnabled); });
    // Held by the smart pointer while the parts are added, so an exception would not leak the
    // figure; release() then hands it to the caller.
    auto figure = std::make_unique<KxSkeleton>(m_name);
    figure->setLabel(m_label);
    figure->setOrigin(m_origin);
    figure->setRotationOrder(m_order);
    buildBones(figure.get());
    buildMorphs(figure.get());
    buildProperties(figure.get());
    return figure.release();
}

// Parents are added before their children, otherwise in file order.
void FigureFile::buildBones(KxSkeleton *figure) const
{
    // Runs parallel to m_bones; a null entry means that bone is not built yet.
    QVector<KxBone *> bones(m_bones.size(), nullptr);
    QVector<int> pending;
    for (int i = 0; i < m_bones.size(); ++i) {
        // Up the chain to the first bone already built, then down again.
        pending.clear();
        // For a file listing hand, arm, root, each the child of the next, the first pass collects
        // 0, 1, 2 and builds 2, 1, 0. The passes for arm and root then find their bones built and
        // collect nothing.
        for (int at = i; at >= 0 && !bones[at];) {
            pending.append(at);
            const QString &parent = m_bones.at(at).parent;
            at = parent.isEmpty() ? -1 : m_byName.value(parent);
        }
        for (int k = pending.size() - 1; k >= 0; --k) {
            const int at = pending[k];
            const BoneEntry &b = m_bones.at(at);
            KxBone *parent = nullptr;
            KxVec3 parentOrigin;
            if (!b.parent.isEmpty()) {
                const int p = m_byName.value(b.parent);
                parent = bones[p];
                // Taken from the file entry, not from the built parent, whose origin is already an
                // offset. With the parent at (0, 10, 0) and the child at (0, 15, 0), the child
                // gets (0, 5, 0).
                parentOrigin = m_bones.at(p).origin;
            }
            auto *bone = new KxBone(b.name);
            bone->setLabel(b.label);
            bone->setHidden(b.hidden);
            bone->setRotationOrder(b.order);
            // Files give rest positions in figure space; nodes keep offsets.
            bone->setOrigin(b.origin - parentOrigin);
            bone->setParentBone(parent);
            figure->addBone(bone);
            bones[at] = bone;
        }
    }
    // A second pass, because parent order says nothing about follow targets: the target may be
    // built after the bone that follows it. By now every entry in bones is set.
    for (int i = 0; i < m_bones.size(); ++i) {
        if (!m_bones.at(i).follow.isEmpty())
            bones[i]->setFollowBone(bones[m_byName.value(m_bones.at(i).follow)]);
    }
}

void FigureFile::buildMorphs(KxSkeleton *figure) const
{
    // A figure without morphs gets no object at all.
    if (m_morphs.isEmpty())
        return;
    // The object carries the figure's name and serves as the holder of the morphs.
    auto *object = new KxObject(m_name);
    for (const MorphEntry &m : m_morphs) {
        auto *morph = new KxMorph(m.name);
        morph->getValueChannel()->setHidden(m.hidden);
        morph->getValueChannel()->setStaticValue(m.value);
        object->addModifier(morph);
    }
    figure->setObject(object);
}

// Range and value were checked together in readProperties(), so the value set here lies within the
// limits set just before it.
void FigureFile::buildProperties(KxSkeleton *figure) const
{
    for (const PropertyEntry &p : m_props) {
        auto *property = new KxFloatProperty(figure, p.name, p.label);
        property->setRange(p.min, p.max);
        property->setStaticValue(p.value);
        property->setHidden(p.hidden);
        property->setCanAnimate(p.animatable);
        figure->addProperty(property);
    }
}

}

// The format tests come first, and whatever neither importer claims is treated as JSON. The
// importers receive the error pointer directly and fill it in their own way.
KxSkeleton *KxFigureLoader::load(const QString &fileName, QString *error)
{
    if (KxBvhImporter::isBvhFile(fileName))
        return KxBvhImporter::importFigure(fileName, 1.0, error);
    if (KxGltfImporter::isGltfFile(fileName))
        return KxGltfImporter::importFigure(fileName, 1.0, QString(), error);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: cannot be read: %2").arg(fileName, file.errorString());
        return nullptr;
    }
    return fromJson(file.readAll(), fileName, error);
}

// The file name is used only as a prefix for messages; nothing is opened here. A null result means
// failure. The error pointer may be null, and otherwise it is written on success too, which clears
// any old text.
KxSkeleton *KxFigureLoader::fromJson(const QByteArray &json, const QString &fileName, QString *error)
{
    FigureFile file(fileName);
    KxSkeleton *figure = file.load(json);
    if (error)
        *error = figure ? QString() : file.error();
    return figure;
}
