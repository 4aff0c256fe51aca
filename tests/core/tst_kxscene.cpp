/*
 * Exercises the scene graph through its public calls: nodes with ten transform controls, figures
 * whose bones enter and leave the scene with them, world transforms along parent chains, and the
 * mending of lists and links when a part is deleted directly. The tests share the global kxScene
 * and kxUndoStack, so init() empties the scene before each test function and data row. makeLeg()
 * builds the small figure that several tests start from, and names() turns a node list into
 * strings that can be compared in order. Signal spies are created after any set-up they should not
 * count.
 */
#include "kxaudioclip.h"
#include "kxbone.h"
#include "kxelementdata.h"
#include "kxfloatproperty.h"
#include "kxmorph.h"
#include "kxobject.h"
#include "kxscene.h"
#include "kxskeleton.h"
#include "kxundostack.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

// hip <- thigh <- shin, with a follow bone mirroring the thigh.
KxSkeleton *makeLeg()
{
    auto *figure = new KxSkeleton("fig");
    auto *hip = new KxBone("hip");
    // Origins are offsets from the parent bone, so at rest the hip sits at (0, 1, 0), the thigh at
    // (0.1, 0.9, 0) and the shin at (0.1, 0.5, 0). The expected positions in
    // worldTransformComposesParents() depend on these numbers.
    hip->setOrigin(KxVec3(0, 1, 0));
    figure->addBone(hip);
    auto *thigh = new KxBone("thigh");
    thigh->setParentBone(hip);
    thigh->setOrigin(KxVec3(0.1f, -0.1f, 0));
    figure->addBone(thigh);
    auto *shin = new KxBone("shin");
    shin->setParentBone(thigh);
    shin->setOrigin(KxVec3(0, -0.4f, 0));
    figure->addBone(shin);
    auto *mirror = new KxBone("mirror");
    mirror->setParentBone(hip);
    // Following is a link apart from parenthood: the mirror hangs from the hip but follows the
    // thigh, so deleting the thigh must clear one link without disturbing the other.
    mirror->setFollowBone(thigh);
    figure->addBone(mirror);
    return figure;
}

QStringList names(const QList<KxNode *> &nodes)
{
    // Keeps the order of the nodes, so a comparison also fails when the right nodes are listed in
    // the wrong order.
    QStringList out;
    for (KxNode *n : nodes)
        out << n->objectName();
    return out;
}

class NamedData : public KxElementData
{
public:
    explicit NamedData(const QString &name) : KxElementData(name) {}
};

}

// Qt Test runs the private slots as test functions, except init() and the _data slot, which feeds
// rows to the slot of the same name.
class TestKxScene : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void transformControls_data();
    void transformControls();
    void bonesListedAfterFigure();
    void removeNodeClearsSelection();
    void deletedNodeLeavesScene();
    void timeSignalsOnlyOnChange();
    void worldTransformComposesParents();
    void setLocalTransformUsesRotationOrder();
    void clearTransformDataDeletesTenControls();
    void morphValueChannel();
    void dataItems();
    void clearResetsScene();
    void directDeletionLeavesLists();
    void deletedPartsLeaveTheirOwner();
    void parentLoopsRefused();
    void deepChainsComposeFully();
    void deletedFigureLeavesSceneAtOnce();
};

void TestKxScene::init()
{
    // Figures that an earlier test left in the scene would otherwise shift the node indices and
    // counts checked here.
    kxScene->clear();
}

void TestKxScene::transformControls_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("interest");
    QTest::addColumn<float>("value");
    const char *n[] = {"xTran", "yTran", "zTran", "xRot", "yRot", "zRot", "xScale", "yScale", "zScale", "scale"};
    const char *l[] = {"X Translate", "Y Translate", "Z Translate", "X Rotate", "Y Rotate", "Z Rotate",
                       "X Scale", "Y Scale", "Z Scale", "Scale"};
    // The interest is 1, 2 or 3 for X, Y or Z and 0 for the uniform scale: yRot has i = 4, so 4 %
    // 3 + 1 = 2. Scales start from index 6 and default to 1, translations and rotations to 0.
    for (int i = 0; i < 10; ++i)
        QTest::newRow(n[i]) << i << n[i] << l[i] << (i == 9 ? 0 : i % 3 + 1) << (i >= 6 ? 1.0f : 0.0f);
}

void TestKxScene::transformControls()
{
    QFETCH(int, index);
    KxNode node("n");
    // The getters stand in the order of the property indices, so comparing pointers proves that
    // both routes reach the same control object.
    KxFloatProperty *getters[10] = {node.getXPosControl(), node.getYPosControl(), node.getZPosControl(),
                                    node.getXRotControl(), node.getYRotControl(), node.getZRotControl(),
                                    node.getXScaleControl(), node.getYScaleControl(), node.getZScaleControl(),
                                    node.getScaleControl()};
    KxProperty *p = node.getProperty(index);
    QCOMPARE(p, static_cast<KxProperty *>(getters[index]));
    QTEST(p->getName(), "name");
    QTEST(p->getLabel(), "label");
    QTEST(p->getXYZInterest(), "interest");
    QTEST(getters[index]->getStaticValue(), "value");
    QVERIFY(p->canAnimate());
    QCOMPARE(p->getOwner(), static_cast<KxBase *>(&node));
    auto *extra = new KxFloatProperty(&node, "extra", "Extra");
    node.addProperty(extra);
    // Added properties go after the ten built-in ones, so the first extra one gets index 10 and
    // the indices of the transform controls stay put.
    QCOMPARE(node.getNumProperties(), 11);
    QCOMPARE(node.getProperty(10), static_cast<KxProperty *>(extra));
}

void TestKxScene::bonesListedAfterFigure()
{
    QSignalSpy added(kxScene, &KxScene::nodeAdded);
    KxSkeleton *leg = makeLeg();
    kxScene->addNode(leg);
    const QStringList order{"fig", "hip", "thigh", "shin", "mirror"};
    QCOMPARE(names(kxScene->getNodes()), order);
    // One signal for the figure and one for each of its four bones, the figure first.
    QCOMPARE(added.count(), 5);
    QCOMPARE(added.first().at(0).value<KxNode *>(), static_cast<KxNode *>(leg));
    QStringList boneNames;
    for (KxBone *b : leg->getAllBones())
        boneNames << b->objectName();
    // mid(1) drops "fig", leaving the bones in the order in which makeLeg() added them.
    QCOMPARE(boneNames, order.mid(1));
    QCOMPARE(leg->findBone("mirror")->getFollowBone(), leg->findBone("thigh"));
    QCOMPARE(leg->findBone("shin")->getParentNode(), static_cast<KxNode *>(leg->findBone("thigh")));
    // A bone without a parent bone has the figure itself as its parent node; the others, like the
    // shin above, have their parent bone.
    QCOMPARE(leg->findBone("hip")->getParentNode(), static_cast<KxNode *>(leg));
    QCOMPARE(leg->findBone("hip")->getSkeleton(), leg);
    // Bones cannot enter on their own; the caller keeps a refused one.
    KxBone loose("loose");
    // The expected warning has to be announced before the call that prints it. Qt Test also fails
    // the test if the message never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("with its figure only"));
    kxScene->addNode(&loose);
    QVERIFY(!kxScene->contains(&loose));
}

void TestKxScene::removeNodeClearsSelection()
{
    KxSkeleton *leg = makeLeg();
    kxScene->addNode(leg);
    kxScene->setPrimarySelection(leg->findBone("shin"));
    // Created after the selection was made, so the single signal counted below is the one caused
    // by the removal.
    QSignalSpy selection(kxScene, &KxScene::primarySelectionChanged);
    QSignalSpy removed(kxScene, &KxScene::nodeRemoved);
    kxScene->removeNode(leg);
    QCOMPARE(selection.count(), 1);
    QVERIFY(!kxScene->getPrimarySelection());
    // Removing the figure takes its four bones along, which makes five signals.
    QCOMPARE(removed.count(), 5);
    QCOMPARE(kxScene->getNumNodes(), 0);
}

void TestKxScene::deletedNodeLeavesScene()
{
    auto *node = new KxNode("solo");
    kxScene->addNode(node);
    kxScene->setPrimarySelection(node);
    QSignalSpy removed(kxScene, &KxScene::nodeRemoved);
    // Deletes the node without telling the scene first. The scene has to drop it from its list and
    // its selection by itself, and still report the removal.
    delete node;
    QCOMPARE(kxScene->getNumNodes(), 0);
    QVERIFY(!kxScene->getPrimarySelection());
    QCOMPARE(removed.count(), 1);

    KxSkeleton *leg = makeLeg();
    kxScene->addNode(leg);
    // Deleting one bone takes out that bone alone; its child and its follower stay in the scene,
    // in their old order.
    delete leg->findBone("thigh");
    QCOMPARE(names(kxScene->getNodes()), QStringList({"fig", "hip", "shin", "mirror"}));
    // Links to the deleted bone are mended, not left dangling.
    QCOMPARE(leg->findBone("shin")->getParentBone(), leg->findBone("hip"));
    QVERIFY(!leg->findBone("mirror")->getFollowBone());
}

void TestKxScene::timeSignalsOnlyOnChange()
{
    QSignalSpy time(kxScene, &KxScene::timeChanged);
    // The time is already 0 after the clear in init(), so setting it again is no change and sends
    // nothing.
    kxScene->setTime(0);
    QCOMPARE(time.count(), 0);
    kxScene->setTime(480);
    kxScene->setTime(480);
    QCOMPARE(time.count(), 1);
    QCOMPARE(time.first().at(0).toInt(), 480);
    QCOMPARE(kxScene->getTimeStep(), 160);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("must be positive"));
    kxScene->setTimeStep(0);
    // A step of zero is refused with a warning and the previous value stays in force.
    QCOMPARE(kxScene->getTimeStep(), 160);
}

void TestKxScene::worldTransformComposesParents()
{
    KxSkeleton *leg = makeLeg();
    kxScene->addNode(leg);
    KxBone *hip = leg->findBone("hip");
    KxBone *shin = leg->findBone("shin");
    // Rest pose: origins add up.
    QVERIFY(shin->getWorldTransform().translation().equals(KxVec3(0.1f, 0.5f, 0), 1e-6f));
    // Turning the hip 90 degrees about Z swings the shin round the hip.
    hip->getZRotControl()->setValue(90.0f);
    // The shin lies (0.1, -0.5) from the hip. A quarter turn maps (x, y) to (-y, x), giving (0.5,
    // 0.1), and the hip at (0, 1) brings it to (0.5, 1.1).
    QVERIFY(shin->getWorldTransform().translation().equals(KxVec3(0.5f, 1.1f, 0), 1e-5f));
    // Keys make it time dependent; a figure scale reaches every bone.
    hip->getZRotControl()->setValue(0.0f, 0);
    hip->getZRotControl()->setValue(90.0f, 480);
    leg->getScaleControl()->setValue(2.0f);
    // At time 0 the hip key is 0 degrees, so this is the rest position doubled by the figure's
    // scale; at 480 the key of 90 degrees gives the turned position doubled.
    QVERIFY(shin->getWorldTransform(0).translation().equals(KxVec3(0.2f, 1.0f, 0), 1e-5f));
    QVERIFY(shin->getWorldTransform(480).translation().equals(KxVec3(1.0f, 2.2f, 0), 1e-5f));
}

void TestKxScene::setLocalTransformUsesRotationOrder()
{
    KxNode a("a"), b("b");
    a.setRotationOrder(KxRotationOrder::XYZ);
    b.setRotationOrder(KxRotationOrder::ZYX);
    KxQuat rot;
    rot.setValue(KxRotationOrder::XYZ, KxVec3(0.3f, 0.4f, 0.5f));
    KxMatrix3 scale;
    // The remaining diagonal entry is left at 1, as the Y scale read back below shows.
    scale.setValue(0, 0, 2.0f);
    scale.setValue(2, 2, 0.5f);
    a.setLocalTransform(KxVec3(1, 2, 3), rot, scale, 1.5);
    b.setLocalTransform(KxVec3(1, 2, 3), rot, scale, 1.5);
    QCOMPARE(a.getXPosControl()->getValue(), 1.0f);
    QCOMPARE(a.getZPosControl()->getValue(), 3.0f);
    QCOMPARE(a.getXScaleControl()->getValue(), 2.0f);
    QCOMPARE(a.getYScaleControl()->getValue(), 1.0f);
    QCOMPARE(a.getZScaleControl()->getValue(), 0.5f);
    QCOMPARE(a.getScaleControl()->getValue(), 1.5f);
    // The quaternion is built from radians while the rotation controls hold degrees: 0.3 comes
    // back as about 17.19.
    QVERIFY(qAbs(a.getXRotControl()->getValue() - float(0.3 * 180 / M_PI)) < 1e-3f);
    // Different angles, same rotation.
    QVERIFY(qAbs(b.getXRotControl()->getValue() - a.getXRotControl()->getValue()) > 1.0f);
    // Each node splits the rotation into angles for its own order and composes them in that order
    // again, so unequal angles must still end in equal matrices.
    const KxMatrix4 ma = a.getLocalTransform(), mb = b.getLocalTransform();
    QVERIFY(ma.equals(mb, 1e-5f));
}

void TestKxScene::clearTransformDataDeletesTenControls()
{
    KxNode node("n");
    auto *extra = new KxFloatProperty(&node, "extra", "Extra");
    node.addProperty(extra);
    // Runs over eleven properties, the extra one included. The cast relies on every property of
    // this node being a KxFloatProperty.
    for (int i = 0; i < node.getNumProperties(); ++i) {
        auto *p = static_cast<KxFloatProperty *>(node.getProperty(i));
        p->setValue(1.0f, 0);
        p->setValue(2.0f, 160);
        p->setValue(3.0f, 320);
    }
    // Both ends of the range count: the keys at 160 and 320 go and the one at 0 remains. The extra
    // property lies outside the ten transform controls and keeps its three keys.
    node.clearTransformData(KxTimeRange(160, 320));
    for (int i = 0; i < 10; ++i)
        QCOMPARE(static_cast<KxFloatProperty *>(node.getProperty(i))->getNumKeys(), 1);
    QCOMPARE(extra->getNumKeys(), 3);
}

void TestKxScene::morphValueChannel()
{
    KxNode node("n");
    auto *object = new KxObject("obj");
    auto *morph = new KxMorph("Smile");
    object->addModifier(morph);
    node.setObject(object);
    QCOMPARE(object->getNode(), &node);
    QCOMPARE(morph->getObject(), object);
    QCOMPARE(object->findModifier("Smile"), static_cast<KxModifier *>(morph));
    KxFloatProperty *v = morph->getValueChannel();
    // The channel takes its label from the morph's name.
    QCOMPARE(v->getLabel(), QStringLiteral("Smile"));
    QCOMPARE(v->getOwner(), static_cast<KxBase *>(morph));
    QCOMPARE(v->getMin(), 0.0f);
    QCOMPARE(v->getMax(), 1.0f);
    v->setValue(0.25f, 160);
    QCOMPARE(v->getValue(160), 0.25f);
}

void TestKxScene::dataItems()
{
    KxNode node("n");
    QSignalSpy changed(&node, &KxElement::dataItemsChanged);
    auto *a = new NamedData("A");
    // A QPointer turns null when its object is destroyed, so the test can see that
    // deleteDataItem() really deleted B without touching freed memory.
    QPointer<KxElementData> b = new NamedData("B");
    node.addDataItem(a);
    node.addDataItem(b);
    QCOMPARE(node.findDataItem("B"), b.data());
    QCOMPARE(b->getOwner(), static_cast<KxElement *>(&node));
    QVERIFY(node.deleteDataItem("B"));
    QVERIFY(b.isNull());
    QVERIFY(!node.deleteDataItem("B"));
    // Taking an item, unlike deleting it, hands it back to the caller with its owner cleared. That
    // is why the test deletes A itself at the end.
    QCOMPARE(node.takeDataItem(a), a);
    QVERIFY(!a->getOwner());
    QCOMPARE(node.getNumDataItems(), 0);
    // Two additions, one deletion and one take. The second attempt to delete B finds nothing and
    // sends no signal.
    QCOMPARE(changed.count(), 4);
    delete a;
}

void TestKxScene::clearResetsScene()
{
    kxScene->addNode(makeLeg());
    kxScene->setTime(960);
    kxScene->setPlayRange(KxTimeRange(160, 1600));
    kxScene->setAudio(new KxAudioClip(4800));
    kxScene->setAudioStartFrame(3);
    // Node 0 is the figure, so node 1 is the hip. The edit puts something on the undo stack for
    // clear() to throw away.
    kxScene->getNode(1)->getXPosControl()->setValue(1.0f);
    QVERIFY(kxUndoStack->count() > 0);
    QSignalSpy cleared(kxScene, &KxScene::sceneCleared);
    QSignalSpy time(kxScene, &KxScene::timeChanged);
    kxScene->clear();
    QCOMPARE(cleared.count(), 1);
    // The time falls from 960 back to 0, which is a real change and is reported once.
    QCOMPARE(time.count(), 1);
    QCOMPARE(kxScene->getNumNodes(), 0);
    QCOMPARE(kxScene->getTime(), 0);
    QCOMPARE(kxScene->getPlayRange(), KxTimeRange(0, 4800));
    QVERIFY(!kxScene->getAudio());
    QCOMPARE(kxScene->getAudioStartFrame(), 0);
    QCOMPARE(kxUndoStack->count(), 0);
}

// Plug-ins may delete what they added; the owners' lists must not keep the
// dead pointer.
void TestKxScene::directDeletionLeavesLists()
{
    KxNode node("n");
    auto *item = new NamedData("A");
    node.addDataItem(item);
    // Starts after the item was added, so the one signal expected comes from the deletion.
    QSignalSpy changed(&node, &KxElement::dataItemsChanged);
    delete item;
    QCOMPARE(node.getNumDataItems(), 0);
    QVERIFY(!node.findDataItem("A"));
    QCOMPARE(changed.count(), 1);

    auto *extra = new KxFloatProperty(&node, "extra", "Extra");
    node.addProperty(extra);
    delete extra;
    QCOMPARE(node.getNumProperties(), 10);
    QVERIFY(!node.findProperty("extra"));

    auto *object = new KxObject("obj");
    auto *morph = new KxMorph("Smile");
    object->addModifier(morph);
    node.setObject(object);
    // The modifier goes while its object is attached to the node, and the object must forget it.
    delete morph;
    QCOMPARE(object->getNumModifiers(), 0);
}

void TestKxScene::deletedPartsLeaveTheirOwner()
{
    // Each part goes by a route other than its owner; the owner reads on
    // and is deleted afterwards without touching what is gone.
    auto *node = new KxBone("n");
    // A value other than the default shows below that the surviving Y control is still read.
    node->getYPosControl()->setStaticValue(2.0f);
    delete node->getXPosControl();
    delete node->getScaleControl();
    // The getters return null once their control is gone, so callers have to allow for that.
    QVERIFY(!node->getXPosControl());
    QVERIFY(!node->getScaleControl());
    QCOMPARE(node->getNumProperties(), 8);
    QVERIFY(!node->findProperty("xTran"));
    // Missing controls read as their defaults.
    const KxMatrix4 m = node->getLocalTransform(0);
    // X falls back to 0 and Y keeps its 2. The diagonal entry of 1 shows that the missing uniform
    // scale counts as 1 and not 0.
    QCOMPARE(m.translation(), KxVec3(0, 2, 0));
    QCOMPARE(m.value(0, 0), 1.0f);
    // The X value has no control to go to and is dropped, while Y is still written. This call and
    // the two after it all have to step over the missing controls.
    node->setLocalTransform(KxVec3(1, 3, 0), KxQuat(), KxMatrix3(), 1.0);
    QCOMPARE(node->getYPosControl()->getStaticValue(), 3.0f);
    node->clearTransformData(KxTimeRange(0, 100));
    node->resetTransform();
    QCOMPARE(node->getYPosControl()->getStaticValue(), 0.0f);

    auto *object = new KxObject("obj");
    auto *morph = new KxMorph("Smile");
    object->addModifier(morph);
    node->setObject(object);
    delete morph->getValueChannel();
    QVERIFY(!morph->getValueChannel());
    // The node must let go of the object here, or deleting the node afterwards would reach for it
    // again.
    delete object;
    QVERIFY(!node->getObject());
    delete node;

    // A bone with children and followers, deleted while its figure lives.
    KxSkeleton *leg = makeLeg();
    KxBone *thigh = leg->findBone("thigh");
    auto *second = new KxBone("second");
    second->setParentBone(thigh);
    // The second bone is both a child and a follower of the thigh, so one deletion has to mend two
    // kinds of link: children move up to the hip, follow links become null.
    second->setFollowBone(thigh);
    leg->addBone(second);
    delete thigh;
    QCOMPARE(leg->findBone("shin")->getParentBone(), leg->findBone("hip"));
    QCOMPARE(second->getParentBone(), leg->findBone("hip"));
    QVERIFY(!second->getFollowBone());
    QVERIFY(!leg->findBone("mirror")->getFollowBone());
    // The mended links are links like any other: re-parenting and deleting
    // the new parent work on them.
    delete leg->findBone("hip");
    // The hip had no parent bone to pass on, so its children become root bones.
    QVERIFY(!leg->findBone("shin")->getParentBone());
    // Four bones plus "second" make five; without the thigh and the hip three are left.
    QCOMPARE(leg->getNumBones(), 3);
    delete leg;
}

void TestKxScene::parentLoopsRefused()
{
    KxSkeleton *leg = makeLeg();
    KxBone *hip = leg->findBone("hip");
    KxBone *thigh = leg->findBone("thigh");
    KxBone *shin = leg->findBone("shin");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("would form a loop"));
    QVERIFY(!hip->setParentBone(shin));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("would form a loop"));
    // A bone as its own parent is the shortest possible loop. A refused call returns false and
    // leaves the old links in place.
    QVERIFY(!thigh->setParentBone(thigh));
    QVERIFY(!hip->getParentBone());
    QCOMPARE(thigh->getParentBone(), hip);
    // Moving a bone elsewhere in the tree is fine.
    QVERIFY(shin->setParentBone(hip));
    QVERIFY(thigh->setParentBone(shin));
    QCOMPARE(thigh->getParentNode(), static_cast<KxNode *>(shin));
    delete leg;
}

void TestKxScene::deepChainsComposeFully()
{
    // Deeper than any fixed bound a walk might have.
    const int depth = 5000;
    KxSkeleton figure("chain");
    KxBone *parent = nullptr;
    for (int i = 0; i < depth; ++i) {
        auto *bone = new KxBone(QStringLiteral("b%1").arg(i));
        bone->setOrigin(KxVec3(0, i == 0 ? 0.0f : -0.01f, 0));
        // The first bone gets a null parent, which makes it the root of the chain.
        bone->setParentBone(parent);
        figure.addBone(bone);
        parent = bone;
    }
    const KxBone *last = figure.getAllBones().constLast();
    // The first bone sits at 0 and the other 4999 add -0.01 each, so the last lies at -49.99. The
    // tolerance leaves room for the rounding of thousands of float sums.
    QVERIFY(std::fabs(last->getWorldTransform(0).translation().y() - -49.99f) < 1e-2f);

    // Bones whose parent comes later in the list (moved after adding).
    KxBone *first = figure.getAllBones().first();
    auto *root = new KxBone("root");
    root->setOrigin(KxVec3(1, 0, 0));
    figure.addBone(root);
    // The new root stands at index 5000 while its child stands at 0, so one pass from front to
    // back would meet the child before its parent's transform is known.
    QVERIFY(first->setParentBone(root));
    root->getZRotControl()->setStaticValue(90.0f);
    const QVector<KxMatrix4> world = figure.getBoneWorldTransforms(0);
    const QList<KxBone *> bones = figure.getAllBones();
    QCOMPARE(world.size(), bones.size());
    // Samples both ends of the chain, its middle and the root at index 5000. The list of
    // transforms must agree with the one computed for each bone by itself.
    for (int i : {0, 1, 2500, depth - 1, depth}) {
        const KxVec3 expected = bones[i]->getWorldTransform(0).translation();
        QVERIFY2(world[i].translation().equals(expected, 1e-3f), qPrintable(bones[i]->getName()));
    }
    // The root's quarter turn swings the chain from (0, -49.99) to (49.99, 0), and its origin adds
    // 1 to x.
    QVERIFY(world[depth - 1].translation().equals(KxVec3(1.0f + 49.99f, 0, 0), 1e-2f));
}

void TestKxScene::deletedFigureLeavesSceneAtOnce()
{
    KxSkeleton *leg = makeLeg();
    kxScene->addNode(leg);
    // An unrelated node shows that the figure's deletion takes nothing else with it.
    kxScene->addNode(new KxNode("other"));
    kxScene->setPrimarySelection(leg->findBone("shin"));
    QSignalSpy removed(kxScene, &KxScene::nodeRemoved);
    QSignalSpy selection(kxScene, &KxScene::primarySelectionChanged);
    delete leg;
    // Checked straight after the delete, with no event loop run in between, so the scene may not
    // put its clean-up off.
    QCOMPARE(names(kxScene->getNodes()), QStringList({"other"}));
    QCOMPARE(removed.count(), 5);
    QCOMPARE(selection.count(), 1);
    QVERIFY(!kxScene->getPrimarySelection());
}

// Provides main() with a QCoreApplication, so no display is needed. The .moc file has to be
// included because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestKxScene)
#include "tst_kxscene.moc"
