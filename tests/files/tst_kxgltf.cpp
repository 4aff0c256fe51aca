/*
 * Builds small glTF files in memory, writes them to a temporary folder, imports them as figures
 * and compares bones, keys, morphs and skinned vertices with values worked out by hand.
 * GltfBuilder gathers the binary data and the JSON, and armFile() uses it to make the two-bone arm
 * that serves many of the tests, either whole or with one part spoiled. The round-trip tests go on
 * from an imported arm: they export it or save it, read the result back and compare both figures
 * at several times. The tests share the global scene, the undo stack and the temporary folder, so
 * init() and cleanup() reset these around each run. In the builder the data comes first, because
 * the JSON refers to accessors by the index that adding them returns.
 */
#include "kxcontrolpoint.h"
#include "kxswaylayer.h"
#include "kxswaymanualclock.h"
#include "kxswaypane.h"

#include "kxbone.h"
#include "kxbvhexporter.h"
#include "kxbvhimporter.h"
#include "kxfigureloader.h"
#include "kxfloatproperty.h"
#include "kxgltfexporter.h"
#include "kxgltfimporter.h"
#include "kxmesh.h"
#include "kxmorph.h"
#include "kxobject.h"
#include "kxquat.h"
#include "kxscene.h"
#include "kxscenefile.h"
#include "kxscriptengine.h"
#include "kxskeleton.h"
#include "kxtestsupport.h"
#include "kxundostack.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Builds small glTF files: accessors over one buffer, written as .gltf with
// the buffer embedded, or as .glb.
class GltfBuilder
{
public:
    // The JSON without its "buffers" entry; gltf() and glb() add that to a copy, as its length and
    // form depend on the container.
    QJsonObject root{{"asset", QJsonObject{{"version", "2.0"}}}};
    // Contents of buffer 0, the one buffer that the views point into; accessor() appends to it and
    // pads it.
    QByteArray bin;

    // Adds float data and returns its accessor index. "count" is in elements, not floats: 12
    // floats as VEC3 give 4. The number of values must be a multiple of the component count, or
    // the division drops the rest.
    int floats(const QVector<float> &values, const char *type, bool bounds = false)
    {
        // A type name not listed here counts as 16 components, which is how MAT4 gets its size.
        const int components = QByteArray(type) == "SCALAR" ? 1 : QByteArray(type) == "VEC2" ? 2
                               : QByteArray(type) == "VEC3" ? 3 : QByteArray(type) == "VEC4" ? 4 : 16;
        QJsonObject a{{"componentType", 5126}, {"type", type}, {"count", values.size() / components}};
        // glTF requires min and max for vertex positions and for the key times of animations, so
        // callers ask for bounds on those.
        if (bounds) {
            QJsonArray lo, hi;
            for (int c = 0; c < components; ++c) {
                float mn = 1e30f, mx = -1e30f;
                // Steps through one component at a time: for VEC3 and c = 1 it reads values 1, 4,
                // 7 and so on.
                for (int i = c; i < values.size(); i += components) {
                    mn = std::min(mn, values[i]);
                    mx = std::max(mx, values[i]);
                }
                lo.append(double(mn));
                hi.append(double(mx));
            }
            a["min"] = lo;
            a["max"] = hi;
        }
        return accessor(a, values.constData(), values.size() * 4);
    }
    // The 16-bit counterpart of floats(), for triangle indices (SCALAR) and joint numbers; a type
    // other than SCALAR is taken as four components.
    int integers(const QVector<quint16> &values, const char *type)
    {
        const int components = QByteArray(type) == "SCALAR" ? 1 : 4;
        return accessor(QJsonObject{{"componentType", 5123}, {"type", type}, {"count", values.size() / components}},
                        values.constData(), values.size() * 2);
    }
    // Stores the bytes in a view of their own and returns the new accessor's index. The object is
    // taken by value, so that "bufferView" can be filled in here without touching the caller's.
    int accessor(QJsonObject a, const void *data, int bytes)
    {
        // Starts each view on a 4-byte boundary, as float data must be aligned to its component
        // size. Three 16-bit indices, for example, take 6 bytes, so 2 bytes of padding precede the
        // next view. This has to come before the offset is read from bin.size() below.
        while (bin.size() % 4)
            bin.append('\0');
        // toArray() returns a copy, empty if the key is missing, so the changed array has to be
        // stored back in root.
        QJsonArray views = root["bufferViews"].toArray();
        views.append(QJsonObject{{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", bytes}});
        root["bufferViews"] = views;
        bin.append(static_cast<const char *>(data), bytes);
        // The view appended above is the last one, so its index is the size less one.
        a["bufferView"] = views.size() - 1;
        QJsonArray list = root["accessors"].toArray();
        list.append(a);
        root["accessors"] = list;
        return list.size() - 1;
    }
    void append(const char *key, const QJsonValue &value)
    {
        QJsonArray list = root[key].toArray();
        list.append(value);
        root[key] = list;
    }
    // Returns the file as JSON with the buffer in a base64 data URI. A bufferLength of 0 or more
    // replaces the true length in the JSON but leaves the data alone, which lets a test declare a
    // buffer longer than its contents.
    QByteArray gltf(int bufferLength = -1) const
    {
        QJsonObject r = root;
        r["buffers"] = QJsonArray{QJsonObject{
            {"byteLength", bufferLength >= 0 ? bufferLength : bin.size()},
            {"uri", QString::fromLatin1("data:application/octet-stream;base64," + bin.toBase64())}}};
        return QJsonDocument(r).toJson(QJsonDocument::Compact);
    }
    // Returns the same content as a binary container: a 12-byte header, then a JSON chunk and a
    // BIN chunk, each with 8 bytes of length and type before it. The buffer has no "uri" here,
    // which in a .glb means that its data is the BIN chunk.
    QByteArray glb() const
    {
        QJsonObject r = root;
        r["buffers"] = QJsonArray{QJsonObject{{"byteLength", bin.size()}}};
        QByteArray json = QJsonDocument(r).toJson(QJsonDocument::Compact);
        // Chunks must end on a 4-byte boundary. The JSON is filled up with spaces, which a parser
        // skips; zero bytes would not be valid JSON text.
        while (json.size() % 4)
            json.append(' ');
        QByteArray data = bin;
        while (data.size() % 4)
            data.append('\0');
        QByteArray out;
        const auto u32 = [&](quint32 v) { out.append(reinterpret_cast<const char *>(&v), 4); };
        out.append("glTF");
        u32(2);
        // The total counts the padded sizes, so it must be computed after both padding loops.
        u32(quint32(12 + 8 + json.size() + 8 + data.size()));
        u32(quint32(json.size()));
        out.append("JSON");
        out.append(json);
        u32(quint32(data.size()));
        // A chunk type has four bytes; the length 4 takes in the terminating zero of the string
        // literal as the last one.
        out.append("BIN", 4);
        out.append(data);
        return out;
    }
};

// About 0.7071, the sine and cosine of 45 degrees. A quaternion holds the half angle, so this
// value in one axis and in w is a turn of 90 degrees.
const double kHalf = std::sqrt(0.5);

// A skinned two-bone arm: "shoulder" at (0, 1, 0), "elbow" one along X with
// a rest turn of 90 degrees about X, so its own Y axis is the world's Z.
// Four vertices along the arm (x = 0, 1, 2 and 1.5 shared half and half), a
// morph target that lifts the first vertex by (0, 0, 1), and two clips:
// "wave" turns the shoulder 90 degrees about Z over one second while the
// morph goes from 0 to 1; "still" holds the elbow.
GltfBuilder armFile()
{
    // The positions have to stay the first accessor added: the bad input tests reach them as
    // accessor 0, as the first view and at the start of the binary data.
    GltfBuilder b;
    const int pos = b.floats({0, 1, 0, 1, 1, 0, 2, 1, 0, 1.5f, 1, 0}, "VEC3", true);
    // These numbers are places in the skin's "joints" list, not node indices, though the two agree
    // in this file.
    const int joints = b.integers({0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}, "VEC4");
    const int weights = b.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0}, "VEC4");
    const int indices = b.integers({0, 1, 3, 1, 2, 3}, "SCALAR");
    const int lift = b.floats({0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "VEC3", true);
    // A second morph target that moves nothing. It has no entry in "targetNames", so it brings out
    // the name an unnamed target gets.
    const int nothing = b.floats({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "VEC3", true);
    // Inverse bind: shoulder T(0,1,0)^-1; elbow (T(1,1,0) Rx90)^-1 =
    // Rx(-90) T(-1,-1,0), column-major.
    const int ibm = b.floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1,
                              1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, -1, 0, 1, 1},
                             "MAT4");
    const int times = b.floats({0, 1}, "SCALAR", true);
    // Quaternions in the order x, y, z, w: no turn at 0 s, then 90 degrees about Z at 1 s.
    const int turn = b.floats({0, 0, 0, 1, 0, 0, float(kHalf), float(kHalf)}, "VEC4");
    // One value per morph target for each key: two targets and two keys make four scalars, (0, 0)
    // at 0 s and (1, 0) at 1 s.
    const int morphWeights = b.floats({0, 0, 1, 0}, "SCALAR");
    const int stillTimes = b.floats({0, 0.5f}, "SCALAR", true);
    // An animated rotation replaces the node's own in glTF. The identity held here therefore
    // differs from the elbow's rest turn, and the clip shows up in the elbow's X rotation.
    const int stillTurn = b.floats({0, 0, 0, 1, 0, 0, 0, 1}, "VEC4");

    b.root["scene"] = 0;
    // The roots are the shoulder and the mesh node; the elbow is reached as the shoulder's child
    // and must not be listed as well.
    b.root["scenes"] = QJsonArray{QJsonObject{{"nodes", QJsonArray{0, 2}}}};
    // The order fixes the node indices: the skin, the animation channels and the bad input tests
    // refer to shoulder, elbow and mesh node as 0, 1 and 2. Translations are relative to the
    // parent, so the elbow's (1, 0, 0) puts it at (1, 1, 0) in the world.
    b.root["nodes"] = QJsonArray{
        QJsonObject{{"name", "shoulder"}, {"translation", QJsonArray{0, 1, 0}}, {"children", QJsonArray{1}}},
        QJsonObject{{"name", "elbow"}, {"translation", QJsonArray{1, 0, 0}}, {"rotation", QJsonArray{kHalf, 0, 0, kHalf}}},
        QJsonObject{{"name", "arm mesh"}, {"mesh", 0}, {"skin", 0}}};
    b.root["skins"] = QJsonArray{QJsonObject{{"joints", QJsonArray{0, 1}}, {"inverseBindMatrices", ibm}}};
    b.root["materials"] = QJsonArray{QJsonObject{
        {"pbrMetallicRoughness", QJsonObject{{"baseColorFactor", QJsonArray{1, 0.5, 0, 1}}}}}};
    // "targetNames" has one name for two targets on purpose: the first becomes "raise", the second
    // is left to the importer.
    b.root["meshes"] = QJsonArray{QJsonObject{
        {"name", "arm"},
        {"extras", QJsonObject{{"targetNames", QJsonArray{"raise"}}}},
        {"primitives", QJsonArray{QJsonObject{
                           {"attributes", QJsonObject{{"POSITION", pos}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}}},
                           {"indices", indices},
                           {"material", 0},
                           {"targets", QJsonArray{QJsonObject{{"POSITION", lift}}, QJsonObject{{"POSITION", nothing}}}}}}}}};
    // "wave" comes first, which the tests that name no clip depend on. Its weights channel aims at
    // node 2, since morph weights belong to the node that carries the mesh.
    b.root["animations"] = QJsonArray{
        QJsonObject{{"name", "wave"},
                    {"samplers", QJsonArray{QJsonObject{{"input", times}, {"output", turn}},
                                            QJsonObject{{"input", times}, {"output", morphWeights}}}},
                    {"channels", QJsonArray{QJsonObject{{"sampler", 0}, {"target", QJsonObject{{"node", 0}, {"path", "rotation"}}}},
                                            QJsonObject{{"sampler", 1}, {"target", QJsonObject{{"node", 2}, {"path", "weights"}}}}}}},
        QJsonObject{{"name", "still"},
                    {"samplers", QJsonArray{QJsonObject{{"input", stillTimes}, {"output", stillTurn}}}},
                    {"channels", QJsonArray{QJsonObject{{"sampler", 0}, {"target", QJsonObject{{"node", 1}, {"path", "rotation"}}}}}}}};
    return b;
}

// Gives the position alone. A bone's own turn doesn't show in it, just its effect on the bones
// below, so tests that care about the turn of the last bone also compare skinned vertices or
// transformed points.
KxVec3 worldPosition(const KxNode *node, KxTime t)
{
    return node->getWorldTransform(t).translation();
}

}

// Qt Test runs the private slots in turn. A slot whose name ends in "_data" supplies the rows for
// the test of the same name, and init() and cleanup() run around every row.
class TestKxGltf : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void skinnedArm_data();
    void skinnedArm();
    void clipChoice();
    void continuousRotation();
    void plainHierarchy();
    void twoSkins();
    void foldedInfluences();
    void badInput_data();
    void badInput();
    void hugeNodeCount();
    void scripts();
    void exportRoundTrip_data();
    void exportRoundTrip();
    void sceneFileKeepsMesh();
    void bvhRoundTrip();
    void swayRecordingExported();
    void validator();

private:
    QString writeFile(const QString &name, const QByteArray &data);
    // Returns null and sets the error if the import is refused; otherwise the caller must keep the
    // figure in a smart pointer or add it to the scene. A null clip name, the default, differs
    // from an empty one: null brings in "wave", while an empty string loads no clip.
    KxSkeleton *importArm(QString *error, const QString &clip = QString());
    // Made anew for each test row. Resetting it deletes the folder with the files written there.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Starts with an empty scene because the import depends on it: the clip's range is taken over if
// the scene has no figure, so one left behind would change the results.
void TestKxGltf::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    kxScene->clear();
}

// Also runs after a failed test, so a test that returns early at a failed check leaves nothing for
// the next.
void TestKxGltf::cleanup()
{
    kxScene->clear();
    kxUndoStack->clear();
    m_dir.reset();
}

// Writes the file in the temporary folder, replacing one of the same name, and returns its path.
// The QFile closes as the function returns, so the data is on disk before the caller opens it. A
// failure ends the program through qFatal(), since QVERIFY returns without a value and can't be
// used here.
QString TestKxGltf::writeFile(const QString &name, const QByteArray &data)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Writes arm.glb afresh on each call and imports it at scale 1. The file stays in the folder for
// the rest of the test, which sceneFileKeepsMesh() needs to load the mesh again.
KxSkeleton *TestKxGltf::importArm(QString *error, const QString &clip)
{
    const QString path = writeFile(QStringLiteral("arm.glb"), armFile().glb());
    return KxGltfImporter::importFigure(path, 1.0, clip, error);
}

// Both containers carry the same arm, so one set of expected values has to hold for both.
void TestKxGltf::skinnedArm_data()
{
    QTest::addColumn<bool>("binary");
    QTest::newRow("glb") << true;
    QTest::newRow("gltf") << false;
}

// Follows one import all the way from bones and keys to mesh, morphs and deformed vertices. The
// figure is never added to the scene, yet importing it sets the scene's play range.
void TestKxGltf::skinnedArm()
{
    QFETCH(bool, binary);
    const GltfBuilder b = armFile();
    const QString path = writeFile(binary ? QStringLiteral("arm.glb") : QStringLiteral("arm.gltf"), binary ? b.glb() : b.gltf());
    QString error;
    std::unique_ptr<KxSkeleton> figure(KxGltfImporter::importFigure(path, 1.0, QString(), &error));
    QVERIFY2(figure, qPrintable(error));
    QCOMPARE(figure->getName(), QStringLiteral("arm"));
    QCOMPARE(figure->getNumBones(), 2);
    KxBone *shoulder = figure->findBone(QStringLiteral("shoulder"));
    KxBone *elbow = figure->findBone(QStringLiteral("elbow"));
    QVERIFY(shoulder && elbow);
    QCOMPARE(elbow->getParentBone(), shoulder);

    // 30 frames a second over one second; the scene had no figure, so its
    // ranges became the clip's.
    const KxTime step = kxScene->getTimeStep();
    // At 160 ticks a frame and 30 frames a second, one second is 4800 ticks.
    QCOMPARE(step, KxTime(160));
    QCOMPARE(kxScene->getPlayRange(), KxTimeRange(0, 30 * step));
    // Thirty steps need 31 keys, as both ends of the clip get one.
    QCOMPARE(shoulder->getZRotControl()->getNumKeys(), 31);
    // Frame 15 is half a second, so the turn from 0 to 90 degrees is half done.
    QCOMPARE(shoulder->getZRotControl()->getValue(15 * step), 45.0f);
    QVERIFY(qAbs(shoulder->getZRotControl()->getValue(30 * step) - 90.0f) < 1e-3f);

    // Rest pose: every rotation control at 0 and the file's positions.
    QCOMPARE(elbow->getXRotControl()->getValue(0), 0.0f);
    // The checks at time 0 cover the clip's first key as well, where the shoulder isn't turned
    // yet.
    QVERIFY(worldPosition(shoulder, 0).equals(KxVec3(0, 1, 0), 1e-6f));
    QVERIFY(worldPosition(elbow, 0).equals(KxVec3(1, 1, 0), 1e-6f));
    // The shoulder turned 90 degrees about Z: the arm points up.
    QVERIFY(worldPosition(elbow, 30 * step).equals(KxVec3(0, 2, 0), 1e-5f));

    // The mesh, its skin and material.
    KxObject *object = figure->getObject();
    QVERIFY(object);
    QCOMPARE(object->getNumMeshes(), 1);
    const KxMesh *mesh = object->getMesh(0);
    QCOMPARE(mesh->name, QStringLiteral("arm"));
    QCOMPARE(mesh->getNumVertices(), 4);
    QCOMPARE(mesh->indices, (QVector<quint32>{0, 1, 3, 1, 2, 3}));
    QVERIFY(mesh->isSkinned());
    // The mesh keeps its joints in the order of the skin's list, so entry 1 is the elbow.
    QCOMPARE(mesh->joints.at(1).data(), static_cast<KxNode *>(elbow));
    QCOMPARE(mesh->baseColor, QColor::fromRgbF(1, 0.5, 0, 1));

    // Morphs named from targetNames, else "mesh name N".
    auto *raise = qobject_cast<KxMorph *>(object->findModifier(QStringLiteral("raise")));
    QVERIFY(raise);
    // The second target has no name in the file, so it gets the mesh's name and its index, 1.
    QVERIFY(object->findModifier(QStringLiteral("arm 1")));
    QCOMPARE(raise->getValueChannel()->getValue(15 * step), 0.5f);

    // Skinned vertices by hand. At rest they are the bind positions, with
    // the morph at 0.
    QVector<KxVec3> rest = mesh->deformedPositions(0);
    const QVector<KxVec3> bind{{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {1.5f, 1, 0}};
    for (int v = 0; v < 4; ++v)
        QVERIFY2(rest[v].equals(bind[v], 1e-5f), qPrintable(QString::number(v)));
    // Halfway: the shoulder at 45 degrees, the morph at 0.5 lifts vertex 0.
    const QVector<KxVec3> half = mesh->deformedPositions(15 * step);
    QVERIFY(half[0].equals(KxVec3(0, 1, 0.5f), 1e-5f));
    const float c = float(kHalf);
    // Vertex 2 lies 2 along the arm from the shoulder at (0, 1, 0). At 45 degrees that becomes 2c
    // in X and 1 + 2c in Y, about (1.414, 2.414, 0).
    QVERIFY(half[2].equals(KxVec3(2 * c, 1 + 2 * c, 0), 1e-5f));
    // Vertex 3 follows both joints half and half: both put it at 1.5 along
    // the straight arm.
    QVERIFY(half[3].equals(KxVec3(1.5f * c, 1 + 1.5f * c, 0), 1e-5f));

    // The elbow's own Y axis is the world's Z (its rest turn): 90 degrees
    // about it swings the forearm from +X to +Y.
    kxScene->setTime(0);
    elbow->getYRotControl()->setValue(90.0f);
    const QVector<KxVec3> bent = mesh->deformedPositions(0);
    // At rest vertex 2 is at (2, 1, 0), one past the elbow at (1, 1, 0). Swinging that one unit
    // from +X to +Y gives (1, 2, 0).
    QVERIFY2(bent[2].equals(KxVec3(1, 2, 0), 1e-5f), qPrintable(QStringLiteral("%1 %2 %3").arg(bent[2].x()).arg(bent[2].y()).arg(bent[2].z())));
}

// Covers the ways to pick a clip: by name, none at all, and a name that the file doesn't have. The
// list of names must keep the file's order.
void TestKxGltf::clipChoice()
{
    QString error;
    QCOMPARE(KxGltfImporter::listClips(writeFile(QStringLiteral("arm.glb"), armFile().glb()), &error),
             (QStringList{QStringLiteral("wave"), QStringLiteral("still")}));

    // A scene with a figure keeps its ranges; "still" keys the elbow only.
    kxScene->addNode(new KxSkeleton(QStringLiteral("other")));
    // "still" lasts half a second, or 2400 ticks, so a range taken over from the clip would differ
    // from this one and be noticed.
    kxScene->setPlayRange(KxTimeRange(0, 4800));
    std::unique_ptr<KxSkeleton> still(importArm(&error, QStringLiteral("still")));
    QVERIFY2(still, qPrintable(error));
    QCOMPARE(kxScene->getPlayRange(), KxTimeRange(0, 4800));
    QVERIFY(!still->findBone(QStringLiteral("shoulder"))->getZRotControl()->hasKeys());
    // Half a second is 15 steps, hence 16 keys.
    QCOMPARE(still->findBone(QStringLiteral("elbow"))->getXRotControl()->getNumKeys(), 16);

    // An empty name loads no clip; an unknown one is refused.
    std::unique_ptr<KxSkeleton> none(importArm(&error, QStringLiteral("")));
    QVERIFY2(none, qPrintable(error));
    for (KxBone *bone : none->getAllBones())
        QVERIFY(!bone->getZRotControl()->hasKeys() && !bone->getXRotControl()->hasKeys());
    QVERIFY(!importArm(&error, QStringLiteral("run")));
    // The message must name both the file and the clip asked for.
    QVERIFY2(error.contains(QStringLiteral("arm.glb")) && error.contains(QStringLiteral("no clip named \"run\"")),
             qPrintable(error));
}

// Guards the conversion from quaternions to angles: a quaternion alone can't tell 190 degrees from
// -170, so each angle has to be chosen to follow on from the key before it.
void TestKxGltf::continuousRotation()
{
    // One node turning about X by 0, 170, 190 and 350 degrees at 0..3 s:
    // the angles go on past 180 rather than flipping to -170.
    GltfBuilder b;
    QVector<float> turn;
    for (double degrees : {0.0, 170.0, 190.0, 350.0}) {
        // Half the angle in radians, as a quaternion needs: 190 degrees gives 95 degrees, with x
        // about 0.996 and w about -0.087.
        const double h = degrees * M_PI / 360.0;
        turn << float(std::sin(h)) << 0 << 0 << float(std::cos(h));
    }
    const int times = b.floats({0, 1, 2, 3}, "SCALAR", true);
    const int values = b.floats(turn, "VEC4");
    b.root["nodes"] = QJsonArray{QJsonObject{{"name", "spin"}}};
    b.root["animations"] = QJsonArray{QJsonObject{
        {"samplers", QJsonArray{QJsonObject{{"input", times}, {"output", values}}}},
        {"channels", QJsonArray{QJsonObject{{"sampler", 0}, {"target", QJsonObject{{"node", 0}, {"path", "rotation"}}}}}}}};
    QString error;
    std::unique_ptr<KxSkeleton> figure(
        KxGltfImporter::importFigure(writeFile(QStringLiteral("spin.gltf"), b.gltf()), 1.0, QString(), &error));
    QVERIFY2(figure, qPrintable(error));
    const KxFloatProperty *x = figure->findBone(QStringLiteral("spin"))->getXRotControl();
    // Three seconds at 30 frames a second, plus the key at the start.
    QCOMPARE(x->getNumKeys(), 91);
    // The fastest stretch turns 170 degrees in 30 frames, under 6 degrees a key. A flip from 180
    // to -180 would be a jump of about 360 and fail here.
    for (int k = 1; k < x->getNumKeys(); ++k)
        QVERIFY2(qAbs(x->getKeyValue(k) - x->getKeyValue(k - 1)) < 10.0f, qPrintable(QString::number(k)));
    // Key 60 lies at 2 s and key 90 at 3 s, where the file's own keys are 190 and 350 degrees.
    QVERIFY(qAbs(x->getKeyValue(60) - 190.0f) < 1e-3f);
    QVERIFY(qAbs(x->getKeyValue(90) - 350.0f) < 1e-3f);
}

// Also covers a primitive without indices and a node whose transform comes as a matrix instead of
// separate parts.
void TestKxGltf::plainHierarchy()
{
    // No skin: every node is a bone, unnamed ones get stable names, and a
    // mesh rides on its node (given as a matrix: T(0,0,1) and scale 2).
    GltfBuilder b;
    const int pos = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", true);
    // The matrix is column-major, so the last four numbers are its translation, (0, 0, 1).
    b.root["nodes"] = QJsonArray{
        QJsonObject{{"name", "base"}, {"matrix", QJsonArray{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 1, 1}},
                    {"children", QJsonArray{1}}},
        QJsonObject{{"translation", QJsonArray{0, 1, 0}}, {"mesh", 0}}};
    b.root["meshes"] = QJsonArray{QJsonObject{{"primitives", QJsonArray{QJsonObject{{"attributes", QJsonObject{{"POSITION", pos}}}}}}}};
    QString error;
    std::unique_ptr<KxSkeleton> figure(
        KxGltfImporter::importFigure(writeFile(QStringLiteral("lamp.gltf"), b.gltf()), 1.0, QString(), &error));
    QVERIFY2(figure, qPrintable(error));
    QCOMPARE(figure->getNumBones(), 2);
    // The name is made from the node's index in the file.
    KxBone *unnamed = figure->findBone(QStringLiteral("node 1"));
    QVERIFY(unnamed);
    const KxMesh *mesh = figure->getObject()->getMesh(0);
    QCOMPARE(mesh->attachNode.data(), static_cast<KxNode *>(unnamed));
    // The primitive has no indices, so its vertices are taken in order, three to a triangle.
    QCOMPARE(mesh->indices, (QVector<quint32>{0, 1, 2}));
    const QVector<KxVec3> out = mesh->deformedPositions(0);
    // Vertex 0 goes through the child first, to (0, 1, 0), then is doubled and moved by the base:
    // (0, 2, 0) + (0, 0, 1). Vertex 1 goes by way of (1, 1, 0) to (2, 2, 1).
    QVERIFY(out[0].equals(KxVec3(0, 2, 1), 1e-5f));
    QVERIFY(out[1].equals(KxVec3(2, 2, 1), 1e-5f));
}

void TestKxGltf::twoSkins()
{
    // Two skins share the hips; a node that is neither joint nor mesh
    // carrier nor above one ("prop") is no bone. Without inverse bind
    // matrices the bind pose is the joints' world transforms' inverse = I.
    GltfBuilder b;
    const int pos = b.floats({0, 0, 0, 1, 0, 0, 0, 0, 1}, "VEC3", true);
    // Every vertex follows joint 1, which is counted within each skin: that is legL in skin 0 and
    // legR in skin 1.
    const int joints = b.integers({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    const int weights = b.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    // Both meshes use this same primitive, so a difference in their vertices can come only from
    // the skins.
    const QJsonObject primitive{{"attributes", QJsonObject{{"POSITION", pos}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}}}};
    b.root["nodes"] = QJsonArray{
        QJsonObject{{"name", "hips"}, {"translation", QJsonArray{0, 1, 0}}, {"children", QJsonArray{1, 2}}},
        QJsonObject{{"name", "legL"}, {"translation", QJsonArray{0.2, -0.5, 0}}},
        QJsonObject{{"name", "legR"}, {"translation", QJsonArray{-0.2, -0.5, 0}}},
        QJsonObject{{"name", "left"}, {"mesh", 0}, {"skin", 0}},
        QJsonObject{{"name", "right"}, {"mesh", 1}, {"skin", 1}},
        QJsonObject{{"name", "prop"}}};
    b.root["skins"] = QJsonArray{QJsonObject{{"joints", QJsonArray{0, 1}}}, QJsonObject{{"joints", QJsonArray{0, 2}}}};
    b.root["meshes"] = QJsonArray{QJsonObject{{"name", "L"}, {"primitives", QJsonArray{primitive}}},
                                  QJsonObject{{"name", "R"}, {"primitives", QJsonArray{primitive}}}};
    QString error;
    std::unique_ptr<KxSkeleton> figure(
        KxGltfImporter::importFigure(writeFile(QStringLiteral("legs.gltf"), b.gltf()), 1.0, QString(), &error));
    QVERIFY2(figure, qPrintable(error));
    // Hips and two legs. The nodes "left" and "right", which carry the skinned meshes, don't
    // become bones either.
    QCOMPARE(figure->getNumBones(), 3);
    QVERIFY(!figure->findBone(QStringLiteral("prop")));
    KxObject *object = figure->getObject();
    QCOMPARE(object->getNumMeshes(), 2);
    QCOMPARE(object->getMesh(1)->joints.at(1).data(), static_cast<KxNode *>(figure->findBone(QStringLiteral("legR"))));
    // With the identity as bind matrix a vertex gets its joint's whole world transform. legL
    // stands at (0.2, 0.5, 0), so (1, 0, 0) lands at (1.2, 0.5, 0).
    QVERIFY(object->getMesh(0)->deformedPositions(0)[1].equals(KxVec3(1.2f, 0.5f, 0), 1e-6f));
    QVERIFY(object->getMesh(1)->deformedPositions(0)[2].equals(KxVec3(-0.2f, 0.5f, 1), 1e-6f));
}

void TestKxGltf::foldedInfluences()
{
    // Five joints at x = 1..5; vertex 0 has five influences over two sets:
    // the four strongest (j4 .35, j1 .3, j3 .2, j0 .1) are kept and scaled
    // to sum to 1.
    GltfBuilder b;
    const int pos = b.floats({0, 0, 0, 0, 1, 0, 0, 0, 1}, "VEC3", true);
    const int joints0 = b.integers({0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0}, "VEC4");
    // The five weights of vertex 0 add up to 1 over both sets. Dropping the weakest, 0.05 for
    // joint 2, leaves 0.95, by which the kept ones are divided.
    const int weights0 = b.floats({0.1f, 0.3f, 0.05f, 0.2f, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    const int joints1 = b.integers({4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "VEC4");
    const int weights1 = b.floats({0.35f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "VEC4");
    QJsonArray nodes;
    QJsonArray jointList;
    // The joints are separate roots, not a chain, so joint j stands at x = j + 1 without adding up
    // its neighbours' offsets.
    for (int j = 0; j < 5; ++j) {
        nodes.append(QJsonObject{{"name", QStringLiteral("j%1").arg(j)}, {"translation", QJsonArray{j + 1, 0, 0}}});
        jointList.append(j);
    }
    // Added after the joints, so that node and joint numbers agree.
    nodes.append(QJsonObject{{"name", "skinned"}, {"mesh", 0}, {"skin", 0}});
    b.root["nodes"] = nodes;
    b.root["skins"] = QJsonArray{QJsonObject{{"joints", jointList}}};
    b.root["meshes"] = QJsonArray{QJsonObject{{"primitives", QJsonArray{QJsonObject{
        {"attributes", QJsonObject{{"POSITION", pos}, {"JOINTS_0", joints0}, {"WEIGHTS_0", weights0},
                                   {"JOINTS_1", joints1}, {"WEIGHTS_1", weights1}}}}}}}};
    QString error;
    std::unique_ptr<KxSkeleton> figure(
        KxGltfImporter::importFigure(writeFile(QStringLiteral("five.gltf"), b.gltf()), 1.0, QString(), &error));
    QVERIFY2(figure, qPrintable(error));
    const KxMesh *mesh = figure->getObject()->getMesh(0);
    // The kept joints are ordered by falling weight, so the strongest comes first although it was
    // in the second set.
    QCOMPARE(mesh->jointIndices.at(0), (std::array<quint16, 4>{{4, 1, 3, 0}}));
    const std::array<float, 4> w = mesh->jointWeights.at(0);
    const float expected[4] = {0.35f / 0.95f, 0.3f / 0.95f, 0.2f / 0.95f, 0.1f / 0.95f};
    for (int k = 0; k < 4; ++k)
        QVERIFY(qAbs(w[size_t(k)] - expected[k]) < 1e-6f);
    // Identity bind: the vertex moves by the weighted joint offsets.
    const float x = (5 * 0.35f + 2 * 0.3f + 4 * 0.2f + 1 * 0.1f) / 0.95f;
    // Vertex 0 starts at the origin, so it ends at the weighted mean of the joint positions: 3.25
    // / 0.95, about 3.42.
    QVERIFY(mesh->deformedPositions(0)[0].equals(KxVec3(x, 0, 0), 1e-5f));
}

// Pairs the bytes of a spoiled file with a piece of the message expected for it. Nearly all rows
// change one thing in a fresh arm, so that the reader gets as far as the check in question.
void TestKxGltf::badInput_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reason");

    QTest::newRow("not glTF") << QByteArray("hello") << "not a readable glTF file";
    // The cut falls inside the JSON chunk, while the header still gives the full length.
    QTest::newRow("truncated glb") << armFile().glb().left(200) << "not a readable glTF file";
    {
        // The buffer claims more bytes than it holds.
        GltfBuilder b = armFile();
        QJsonArray views = b.root["bufferViews"].toArray();
        QJsonObject first = views.first().toObject();
        // Adding the size of the whole buffer takes the view past the end wherever it starts.
        first["byteLength"] = first["byteLength"].toInt() + b.bin.size();
        views[0] = first;
        b.root["bufferViews"] = views;
        QTest::newRow("view past the buffer") << b.gltf() << "past the end of the buffer";
        // The declared length is 4096 more than the data URI holds. The comparison is
        // case-sensitive, so the "gltf" in the file's name can't stand in for the expected word.
        QTest::newRow("truncated buffer") << armFile().gltf(armFile().bin.size() + 4096) << "glTF";
    }
    {
        GltfBuilder b = armFile();
        QJsonArray list = b.root["accessors"].toArray();
        QJsonObject a = list[0].toObject();
        // At 12 bytes an element this is 12 * 2^30 bytes, exactly 3 * 2^32. A size worked out in
        // 32 bits would wrap to 0 and seem to fit.
        a["count"] = 1 << 30;
        list[0] = a;
        b.root["accessors"] = list;
        QTest::newRow("accessor overflow") << b.gltf() << "reaches past the end";
        // The count is put right again, so that this row fails on its offset alone.
        a["count"] = 4;
        // About 4.6e18, stored as a double as JSON numbers are. An end computed from it must be
        // compared without overflowing.
        a["byteOffset"] = double(std::numeric_limits<qint64>::max() / 2);
        list[0] = a;
        b.root["accessors"] = list;
        QTest::newRow("accessor offset") << b.gltf() << "reaches past the end";
    }
    {
        GltfBuilder b = armFile();
        b.floats({0}, "SCALAR");
        // The arm has four vertices, so 7 lies outside 0..3; the other indices are valid.
        QVector<quint16> bad{0, 1, 7, 1, 2, 3};
        const int indices = b.integers(bad, "SCALAR");
        // Values taken out of QJson containers are copies, so each level that was opened has to be
        // stored back, from the inside out, or the change is lost.
        QJsonArray meshes = b.root["meshes"].toArray();
        QJsonObject mesh = meshes[0].toObject();
        QJsonArray prims = mesh["primitives"].toArray();
        QJsonObject prim = prims[0].toObject();
        prim["indices"] = indices;
        prims[0] = prim;
        mesh["primitives"] = prims;
        meshes[0] = mesh;
        b.root["meshes"] = meshes;
        QTest::newRow("index out of range") << b.gltf() << "index out of range";
    }
    {
        GltfBuilder b = armFile();
        QJsonArray nodes = b.root["nodes"].toArray();
        QJsonObject elbow = nodes[1].toObject();
        // The shoulder is the elbow's parent, so following the children leads from 0 to 1 and back
        // to 0.
        elbow["children"] = QJsonArray{0};
        nodes[1] = elbow;
        b.root["nodes"] = nodes;
        QTest::newRow("cyclic nodes") << b.gltf() << "cycle";
    }
    {
        GltfBuilder b = armFile();
        QJsonArray skins = b.root["skins"].toArray();
        // The file has just the nodes 0 to 2.
        skins[0] = QJsonObject{{"joints", QJsonArray{0, 9}}};
        b.root["skins"] = skins;
        QTest::newRow("joint out of range") << b.gltf() << "does not exist";
    }
    {
        // NaN in the binary positions.
        GltfBuilder b = armFile();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // The positions start the buffer, so byte 4 is the Y of vertex 0. JSON has no way to write
        // NaN, which is why it goes into the binary data; "min" and "max" keep their old values.
        memcpy(b.bin.data() + 4, &nan, 4);
        QTest::newRow("NaN position") << b.glb() << "not finite";
    }
    {
        GltfBuilder b = armFile();
        QJsonArray anims = b.root["animations"].toArray();
        QJsonObject wave = anims[0].toObject();
        // Accessor 0 holds the VEC3 positions, whereas key times have to be scalars.
        wave["samplers"] = QJsonArray{QJsonObject{{"input", 0}, {"output", 0}}};
        anims[0] = wave;
        b.root["animations"] = anims;
        QTest::newRow("clip of wrong accessors") << b.gltf() << "components per element";
    }
}

// Checks that a refused file gives a message starting with its path, and leaves the scene as it
// was.
void TestKxGltf::badInput()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, reason);
    // A figure and a range of the scene's own, so that a load that changed something before
    // failing would be caught below.
    kxScene->addNode(new KxSkeleton(QStringLiteral("mine")));
    kxScene->setPlayRange(KxTimeRange(0, 960));
    // Every row gets the name bad.gltf, even those with binary data. The NaN row must still reach
    // the position check, so the container can't be told by its extension alone.
    const QString path = writeFile(QStringLiteral("bad.gltf"), data);
    QString error;
    QVERIFY(!KxFigureLoader::load(path, &error));
    QVERIFY2(error.startsWith(path + QLatin1Char(':')) && error.contains(reason), qPrintable(error));
    QCOMPARE(kxScene->getNumNodes(), 1);
    QCOMPARE(kxScene->getPlayRange(), KxTimeRange(0, 960));
}

// A file of about 3 MB that is valid JSON but has too many nodes. It must be refused with the
// number found, and no node may reach the scene.
void TestKxGltf::hugeNodeCount()
{
    QByteArray json = "{\"asset\":{\"version\":\"2.0\"},\"nodes\":[{}";
    json.reserve(3 * 1000000 + 64);
    // Starts at 1 because the opening text already holds the first node, which makes 1000000 in
    // all.
    for (int i = 1; i < 1000000; ++i)
        json += ",{}";
    json += "]}";
    QString error;
    QVERIFY(!KxFigureLoader::load(writeFile(QStringLiteral("many.gltf"), json), &error));
    QVERIFY2(error.contains(QStringLiteral("1000000 nodes")), qPrintable(error));
    QCOMPARE(kxScene->getNumNodes(), 0);
}

// Runs the import and export calls through the script engine. The scripts throw when a value is
// wrong, which makes runCode() fail and report the text.
void TestKxGltf::scripts()
{
    const QString path = writeFile(QStringLiteral("arm.glb"), armFile().glb());
    KxScriptEngine engine;
    QString error;
    // Frame 30 is the end of "wave", where the elbow is at (0, 2, 0); the scale of 2 makes that y
    // = 4. The second load passes an empty clip name and must have no keys but still its morph.
    // arg() fills in both places marked %1.
    QVERIFY2(engine.runCode(QStringLiteral("var f = Scene.loadFigure('%1', 2, 'wave');\n"
                                           "Scene.setPrimarySelection(f);\n"
                                           "Scene.setFrame(30);\n"
                                           "var p = f.findBone('elbow').getWorldPosition();\n"
                                           "if (Math.abs(p.x) > 1e-4 || Math.abs(p.y - 4) > 1e-4) throw 'elbow at ' + p.x + ' ' + p.y;\n"
                                           "var g = Scene.loadFigure('%1', 1, '');\n"
                                           "if (g.findBone('shoulder').getZRotControl().getNumKeys() != 0) throw 'keys';\n"
                                           "if (!g.getObject().findModifier('raise')) throw 'no morph';\n")
                                .arg(path),
                            QStringLiteral("a.js"), &error),
             qPrintable(error));
    // Counted after the two loads that worked, to show that the failing calls below add nothing.
    const int nodes = kxScene->getNumNodes();
    QVERIFY(!engine.runCode(QStringLiteral("Scene.loadFigure('%1/none.glb')").arg(m_dir->path()), QStringLiteral("b.js"), &error));
    QVERIFY2(error.contains(QStringLiteral("none.glb")), qPrintable(error));
    // The export format goes by the file's extension, and one other than the two named in the
    // message is refused.
    QVERIFY(!engine.runCode(QStringLiteral("Scene.exportGLTF('%1/out.obj')").arg(m_dir->path()), QStringLiteral("c.js"), &error));
    QVERIFY2(error.contains(QStringLiteral(".glb or .gltf")), qPrintable(error));
    QCOMPARE(kxScene->getNumNodes(), nodes);
}

void TestKxGltf::exportRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("glb") << "out.glb";
    QTest::newRow("gltf") << "out.gltf";
}

// Exports a figure changed after its import and expects the same motion back, so it checks what
// the exporter samples from the scene and not just a copy of the source file.
void TestKxGltf::exportRoundTrip()
{
    QFETCH(QString, name);
    QString error;
    KxSkeleton *figure = importArm(&error);
    QVERIFY2(figure, qPrintable(error));
    kxScene->addNode(figure);
    kxScene->setPrimarySelection(figure);
    // Moved and bent by hand on top of the clip: a translation and a key.
    KxBone *elbow = figure->findBone(QStringLiteral("elbow"));
    elbow->getXPosControl()->setValue(0.25f, 0);
    elbow->getYRotControl()->setValue(30.0f, 480);
    const QString out = m_dir->filePath(name);
    QVERIFY2(KxGltfExporter::exportSelection(out, &error), qPrintable(error));

    // "Sway" is the name under which the exporter writes its clip; another name would be refused.
    std::unique_ptr<KxSkeleton> back(KxGltfImporter::importFigure(out, 1.0, QStringLiteral("Sway"), &error));
    QVERIFY2(back, qPrintable(error));
    QCOMPARE(back->getNumBones(), figure->getNumBones());
    // Rough size of the figure, by which the tolerance is scaled: 1e-4 * 2 allows errors of 2e-4.
    const float height = 2.0f;
    // All of these fall on frames of 160 ticks: 0, 1, 3, 15 and 30. 480 is the time of the key set
    // by hand above.
    for (KxTime t : {0, 160, 480, 2400, 4800}) {
        for (KxBone *bone : figure->getAllBones()) {
            const KxBone *other = back->findBone(bone->getName());
            QVERIFY(other);
            QVERIFY2(worldPosition(bone, t).equals(worldPosition(other, t), 1e-4f * height),
                     qPrintable(QStringLiteral("%1 at %2").arg(bone->getName()).arg(t)));
        }
        // The elbow has no bone below it, so its turn shows in the vertices and not in the bone
        // positions.
        const QVector<KxVec3> a = figure->getObject()->getMesh(0)->deformedPositions(t);
        const QVector<KxVec3> b = back->getObject()->getMesh(0)->deformedPositions(t);
        QCOMPARE(a.size(), b.size());
        for (int v = 0; v < a.size(); ++v)
            QVERIFY(a[v].equals(b[v], 1e-4f * height));
    }
}

// Takes the figure through a scene file, out to glTF again, then through a moved folder and at
// last a missing mesh file.
void TestKxGltf::sceneFileKeepsMesh()
{
    QString error;
    KxSkeleton *figure = importArm(&error);
    QVERIFY2(figure, qPrintable(error));
    kxScene->addNode(figure);
    // Frame 15, where the shoulder is at 45 degrees and the morph at 0.5, so bones and morph both
    // count in the comparison.
    const QVector<KxVec3> before = figure->getObject()->getMesh(0)->deformedPositions(2400);
    const QString scene = m_dir->filePath(QStringLiteral("arm.kxs"));
    QVERIFY2(KxSceneFile::save(scene, &error), qPrintable(error));
    // Empties the scene so that what is found below comes from the file. Pointers to the old
    // figure must not be used after this.
    kxScene->clear();
    QVERIFY2(KxSceneFile::load(scene, &error), qPrintable(error));
    auto *again = qobject_cast<KxSkeleton *>(kxScene->findNode(QStringLiteral("arm")));
    QVERIFY(again);
    QCOMPARE(again->getObject()->getNumMeshes(), 1);
    const KxMesh *mesh = again->getObject()->getMesh(0);
    // Joints and morph targets must point into the loaded figure, or the mesh wouldn't follow its
    // bones and controls.
    QCOMPARE(mesh->joints.at(0).data(), static_cast<KxNode *>(again->findBone(QStringLiteral("shoulder"))));
    QCOMPARE(mesh->morphTargets.at(0).morph.data(), again->getObject()->findModifier(QStringLiteral("raise")));
    const QVector<KxVec3> after = mesh->deformedPositions(2400);
    for (int v = 0; v < before.size(); ++v)
        QVERIFY(before[v].equals(after[v], 1e-5f));

    // And on out to glTF again: the same mesh at the same time.
    kxScene->setPrimarySelection(again);
    const QString out = m_dir->filePath(QStringLiteral("again.glb"));
    QVERIFY2(KxGltfExporter::exportSelection(out, &error), qPrintable(error));
    std::unique_ptr<KxSkeleton> exported(KxGltfImporter::importFigure(out, 1.0, QString(), &error));
    QVERIFY2(exported, qPrintable(error));
    const QVector<KxVec3> third = exported->getObject()->getMesh(0)->deformedPositions(2400);
    // The tolerance is wider than for the scene file, as this path also goes through the exported
    // clip and a second import.
    for (int v = 0; v < before.size(); ++v)
        QVERIFY(before[v].equals(third[v], 1e-4f));

    // Kept relative to the scene: a moved folder still finds the file.
    const QString moved = m_dir->filePath(QStringLiteral("moved"));
    QVERIFY(QDir().mkpath(moved));
    // Both files move together and the old paths are gone, so a stored absolute path would lead
    // nowhere.
    QVERIFY(QFile::rename(scene, moved + QStringLiteral("/arm.kxs")));
    QVERIFY(QFile::rename(m_dir->filePath(QStringLiteral("arm.glb")), moved + QStringLiteral("/arm.glb")));
    QVERIFY2(KxSceneFile::load(moved + QStringLiteral("/arm.kxs"), &error), qPrintable(error));
    // Looked up afresh after each load instead of keeping the pointer from the one before.
    again = qobject_cast<KxSkeleton *>(kxScene->findNode(QStringLiteral("arm")));
    QCOMPARE(again->getObject()->getNumMeshes(), 1);
    QCOMPARE(again->getMeshFile(), QFileInfo(moved + QStringLiteral("/arm.glb")).absoluteFilePath());

    // The glTF file gone: the scene still opens, its figure without a mesh.
    QVERIFY(QFile::remove(moved + QStringLiteral("/arm.glb")));
    QVERIFY2(KxSceneFile::load(moved + QStringLiteral("/arm.kxs"), &error), qPrintable(error));
    again = qobject_cast<KxSkeleton *>(kxScene->findNode(QStringLiteral("arm")));
    QVERIFY(again && again->getNumBones() == 2);
    // The elbow's place is still right with no glTF file to read, so the skeleton comes from the
    // scene file itself.
    QVERIFY(worldPosition(again->findBone(QStringLiteral("elbow")), 0).equals(KxVec3(1, 1, 0), 1e-6f));
}

// BVH holds a skeleton and its motion but no mesh, so bones are compared here and not vertices.
// The format has no rest rotations either, which makes the elbow's rest turn a good test of
// whether orientations survive.
void TestKxGltf::bvhRoundTrip()
{
    QString error;
    KxSkeleton *figure = importArm(&error);
    QVERIFY2(figure, qPrintable(error));
    kxScene->addNode(figure);
    kxScene->setPrimarySelection(figure);
    figure->findBone(QStringLiteral("elbow"))->getYRotControl()->setValue(40.0f, 1600);
    const QString out = m_dir->filePath(QStringLiteral("arm.bvh"));
    QVERIFY2(KxBvhExporter::exportSelection(out, 1.0, &error), qPrintable(error));
    std::unique_ptr<KxSkeleton> back(KxFigureLoader::load(out, &error));
    QVERIFY2(back, qPrintable(error));
    // 1600 is the time of the key set by hand; 4800 is the end of the clip.
    for (KxTime t : {0, 800, 1600, 4800}) {
        for (KxBone *bone : figure->getAllBones()) {
            const KxBone *other = back->findBone(bone->getName());
            QVERIFY(other);
            QVERIFY2(worldPosition(bone, t).equals(worldPosition(other, t), 2e-4f),
                     qPrintable(QStringLiteral("%1 at %2").arg(bone->getName()).arg(t)));
            // The bones turn the same way: a point one along each bone's X.
            QVERIFY(bone->getWorldTransform(t).transformPoint(KxVec3(1, 0, 0))
                        .equals(other->getWorldTransform(t).transformPoint(KxVec3(1, 0, 0)), 2e-4f));
        }
    }
}

void TestKxGltf::swayRecordingExported()
{
    // Two Sway dots that differ in the elbow's turn and the morph; a Record
    // drag from one to the other, exported and read back.
    QString error;
    // Imported without a clip, so the keys found later come from the recording and not from
    // "wave".
    KxSkeleton *figure = importArm(&error, QStringLiteral(""));
    QVERIFY2(figure, qPrintable(error));
    kxScene->addNode(figure);
    kxScene->setPrimarySelection(figure);
    KxBone *elbow = figure->findBone(QStringLiteral("elbow"));
    KxFloatProperty *raise = qobject_cast<KxMorph *>(figure->getObject()->findModifier(QStringLiteral("raise")))->getValueChannel();

    // Declared before the layer's owner, so it is destroyed after the layer that was given its
    // address.
    KxSwayPane pane;
    auto *layer = new KxSwayLayer(&pane, nullptr, QStringLiteral("Layer 1"), QStringLiteral("Layer"));
    std::unique_ptr<KxSwayLayer> owner(layer);
    layer->setNode(figure);
    // Moved on by hand, so the recording doesn't depend on how fast the test runs.
    auto *clock = new KxSwayManualClock;
    layer->setClock(clock);
    kxScene->setTime(0);
    QVERIFY(layer->addPose(0, 0));
    // These change the figure between the two addPose() calls, which is what makes the dots
    // differ; the order of the calls matters.
    elbow->getYRotControl()->setValue(60.0f);
    raise->setValue(1.0f);
    QVERIFY(layer->addPose(100, 0));

    pane.setMode(KxSwayPane::RecordMode);
    QVERIFY(layer->startDrag(0.0f, 0.0f));
    // Eight steps of 12.5 cover the 100 between the dots. In each step the clock and the control
    // point move first, so that timerUpdate() sees the new time and place.
    for (int i = 0; i < 8; ++i) {
        clock->advance(50);
        layer->getControlPoint()->x += 12.5f;
        layer->timerUpdate();
    }
    layer->endDrag();
    // Read after endDrag(), so that it covers the finished recording.
    const KxTimeRange range = kxScene->getPlayRange();
    QVERIFY(raise->getNumKeys() > 2);
    // The end of the recording need only come close to the second dot, 1 for the morph and 60
    // degrees for the elbow.
    QVERIFY(raise->getValue(range.end) > 0.9f && elbow->getYRotControl()->getValue(range.end) > 50.0f);

    const QString out = m_dir->filePath(QStringLiteral("sway.glb"));
    QVERIFY2(KxGltfExporter::exportSelection(out, &error), qPrintable(error));
    std::unique_ptr<KxSkeleton> back(KxGltfImporter::importFigure(out, 1.0, QStringLiteral("Sway"), &error));
    QVERIFY2(back, qPrintable(error));
    const KxFloatProperty *backRaise =
        qobject_cast<KxMorph *>(back->getObject()->findModifier(QStringLiteral("raise")))->getValueChannel();
    // Goes through the range frame by frame, since a recording may change at each one, and
    // compares morph, bone and vertices.
    for (KxTime t = range.start; t <= range.end; t += kxScene->getTimeStep()) {
        QVERIFY(qAbs(backRaise->getValue(t) - raise->getValue(t)) < 1e-5f);
        QVERIFY(worldPosition(elbow, t).equals(worldPosition(back->findBone(QStringLiteral("elbow")), t), 1e-4f));
        const QVector<KxVec3> a = figure->getObject()->getMesh(0)->deformedPositions(t);
        const QVector<KxVec3> b = back->getObject()->getMesh(0)->deformedPositions(t);
        for (int v = 0; v < a.size(); ++v)
            QVERIFY(a[v].equals(b[v], 1e-4f));
    }
}

void TestKxGltf::validator()
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QString npm = QStandardPaths::findExecutable(QStringLiteral("npm"));
    if (node.isEmpty() || npm.isEmpty())
        QSKIP("Node.js and npm are not installed: the glTF-Validator cannot run");
    const QString prefix = KxTestSupport::binaryPath(QStringLiteral("gltf-validator"));
    const QString module = prefix + QStringLiteral("/node_modules/gltf-validator");
    // The installed package is kept outside the temporary folder, so later runs find it and need
    // no network.
    if (!QFileInfo::exists(module + QStringLiteral("/package.json"))) {
        QVERIFY(QDir().mkpath(prefix));
        QFile manifest(prefix + QStringLiteral("/package.json"));
        // npm looks in the folders above for a package.json if the working folder has none, and
        // could then install into another project; this one keeps it here.
        if (!manifest.exists()) {
            QVERIFY(manifest.open(QIODevice::WriteOnly));
            manifest.write("{\"name\": \"sway-test-tools\", \"private\": true}\n");
            manifest.close();
        }
        QProcess install;
        // npm reports its errors on the error channel; merging the channels brings them into the
        // skip message below.
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.setWorkingDirectory(prefix);
        install.start(npm, {QStringLiteral("install"), QStringLiteral("--no-audit"), QStringLiteral("--no-fund"),
                            QStringLiteral("gltf-validator")});
        // Running over the five minutes fails the test, while an install that ends with an error
        // skips it.
        QVERIFY(install.waitForFinished(300000));
        if (install.exitCode() != 0)
            QSKIP(qPrintable(QStringLiteral("npm could not install gltf-validator: %1")
                                 .arg(QString::fromLocal8Bit(install.readAll().right(400)))));
    }

    QString error;
    KxSkeleton *figure = importArm(&error);
    QVERIFY2(figure, qPrintable(error));
    kxScene->addNode(figure);
    kxScene->setPrimarySelection(figure);
    // A texture, morph keys, and a moved figure: every part the writer has.
    figure->getObject()->getMesh(0)->baseColorTexture = QImage(4, 4, QImage::Format_RGBA8888);
    figure->getObject()->getMesh(0)->baseColorTexture.fill(Qt::red);
    // One pair for each of the four vertices.
    figure->getObject()->getMesh(0)->texCoords = {{0, 0}, {0.5f, 0}, {1, 0}, {0.75f, 1}};
    figure->getXPosControl()->setValue(0.5f, 160);
    QStringList files;
    for (const QString &name : {QStringLiteral("check.glb"), QStringLiteral("check.gltf")}) {
        files << m_dir->filePath(name);
        QVERIFY2(KxGltfExporter::exportSelection(files.last(), &error), qPrintable(error));
        std::unique_ptr<KxSkeleton> back(KxGltfImporter::importFigure(files.last(), 1.0, QString(), &error));
        QVERIFY2(back, qPrintable(error));
        const QImage texture = back->getObject()->getMesh(0)->baseColorTexture;
        QCOMPARE(texture.size(), QSize(4, 4));
        // Read inside the image, to see that the pixels came through and not just the size.
        QCOMPARE(texture.pixelColor(2, 2), QColor(Qt::red));
    }
    // Takes the module's path, then the files, and prints one line of JSON for each file. Severity
    // 0 marks errors, so warnings don't get listed. An exception ends the script with exit code 1
    // and its text on the output.
    const QString script = writeFile(QStringLiteral("validate.js"),
        "const validator = require(process.argv[2]);\n"
        "const fs = require('fs');\n"
        "(async () => {\n"
        "  for (const f of process.argv.slice(3)) {\n"
        "    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(f)), {uri: f});\n"
        "    const errors = report.issues.messages.filter(m => m.severity === 0);\n"
        "    console.log(JSON.stringify({file: f, errors: report.issues.numErrors, messages: errors}));\n"
        "  }\n"
        "})().catch(e => { console.log(JSON.stringify({failed: String(e)})); process.exit(1); });\n");
    QProcess run;
    run.start(node, QStringList{script, module} + files);
    QVERIFY(run.waitForFinished(120000));
    const QByteArray output = run.readAllStandardOutput();
    QVERIFY2(run.exitCode() == 0, output.constData());
    const QList<QByteArray> lines = output.trimmed().split('\n');
    // A missing line would mean a file without a report, which the loop below couldn't notice.
    QCOMPARE(lines.size(), files.size());
    for (const QByteArray &line : lines) {
        const QJsonObject report = QJsonDocument::fromJson(line).object();
        // The default of -1 makes a line without a numeric "errors" value fail instead of counting
        // as no errors.
        QVERIFY2(report.value(QStringLiteral("errors")).toInt(-1) == 0, line.constData());
    }
}

// Supplies main(). The moc file is included after it because the class with Q_OBJECT is declared
// in a .cpp and not in a header.
QTEST_MAIN(TestKxGltf)
#include "tst_kxgltf.moc"
