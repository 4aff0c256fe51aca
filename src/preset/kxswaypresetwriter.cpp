/*
 * Turns the selected layers of a figure into script text, appended piece by piece to a KxScript
 * held by reference. writeLayerNames() has to run before writeCreateLayers(), because the second
 * continues the script that the first begins. The names array and the layer blocks are tied by
 * position: both loops walk the same list and skip by the same test, so the n-th title written
 * belongs to the n-th block. Below that, each layer writes its poses and each pose writes its node
 * records.
 */
#include "kxswaypresetwriter.h"

#include "kxswaylayer.h"
#include "kxswaynodedata.h"
#include "kxswaypose.h"
#include "kxswayposeproperties.h"
#include "kxswaypresettemplates.h"

#include "kxfloatproperty.h"
#include "kxnode.h"
#include "kxscript.h"

#include <cmath>

// The script is kept by reference and has to outlive the writer. The list is copied, but the
// layers in it are not owned and must stay alive until writing is done.
KxSwayPresetWriter::KxSwayPresetWriter(KxScript &out, const QList<KxSwayLayer *> &chosenLayers,
                                       const QStringList &keys)
    : script(out), layers(chosenLayers), selectedKeys(keys)
{
}

// The index keeps layers with equal titles apart: "Walk" at 0 and at 2 gives "Walk_0" and
// "Walk_2". It is the position in the whole group, nulls included, so whoever builds the selected
// keys has to count the same way.
QString KxSwayPresetWriter::layerKey(const QString &title, int index)
{
    return title + QLatin1Char('_') + QString::number(index);
}

// Digits past the sixth are rounded away: 1234567 becomes 1.23457e+06. Qt would spell the special
// values "nan" and "inf", which the script would take for unknown identifiers, so they are handled
// first.
QString KxSwayPresetWriter::number(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return QString::number(value, 'g', 6);
}

QString KxSwayPresetWriter::literal(const QString &text)
{
    // Only the text is escaped; the enclosing quotes are added afterwards, or they would be
    // escaped too.
    return QLatin1Char('"') + KxScript::escapeString(text) + QLatin1Char('"');
}

// A null entry counts as not selected, which is why callers may use layers.at(i) unchecked once
// this has returned true.
bool KxSwayPresetWriter::isSelected(int index) const
{
    const KxSwayLayer *layer = layers.at(index);
    return layer && selectedKeys.contains(layerKey(layer->getTitle(), index));
}

void KxSwayPresetWriter::writeLayerNames()
{
    script.addCode(KxSwayPresetTemplates::userInterface());
    const int last = layers.size() - 1;
    for (int i = 0; i <= last; ++i) {
        if (!isSelected(i))
            continue;
        // With layers A, B and C of which A and B are selected, both titles get a comma, as
        // neither has the group's last index 2.
        script.addCode(QStringLiteral("\t\t") + literal(layers.at(i)->getTitle()));
        // The group's last index decides, not the last selected layer: the
        // list may end with a comma, which the script language accepts.
        script.addCode(i < last ? QStringLiteral(",\n") : QStringLiteral("\n"));
    }
    script.addCode(KxSwayPresetTemplates::driver());
}

void KxSwayPresetWriter::writeCreateLayers()
{
    script.addCode(KxSwayPresetTemplates::createLayersHead());
    // Counts written blocks, not group positions. If only layers 1 and 3 are selected they become
    // aLayerNames[0] and aLayerNames[1], matching the order in which writeLayerNames() listed
    // them.
    int n = 0;
    for (int i = 0; i < layers.size(); ++i) {
        if (isSelected(i))
            writeLayer(n++, layers.at(i));
    }
    // Closes the two scopes that the head text leaves open around the layer blocks.
    script.addLine(QStringLiteral("\t}\n}\n"), 0);
}

void KxSwayPresetWriter::writeLayer(int number, const KxSwayLayer *layer)
{
    const QString title = literal(layer->getTitle());
    script.addLine(QStringLiteral("// Layer Section"), 2);
    // Both values go into one arg() call, so a title that itself contains "%1" is not substituted
    // a second time. QString::number is spelled out because the parameter hides the class's own
    // number().
    script.addLine(QStringLiteral("if( aLayerNames[%1] == %2 ){").arg(QString::number(number), title), 2);
    script.addLine(QStringLiteral("var oLayer = oSwayPane.addLayer( oNode, %1 );").arg(title), 3);
    for (KxSwayPose *pose : layer->getPoses()) {
        // Past the script's limit nothing more is kept: the save is refused.
        if (script.isTooLarge())
            return;
        writePose(pose);
    }
    script.addLine(QStringLiteral("oLayer.zoomToFit();"), 3);
    script.addLine(QStringLiteral("}"), 2);
}

void KxSwayPresetWriter::writePose(KxSwayPose *pose)
{
    script.addLine(QStringLiteral("// Pose Section"), 3);
    script.addLine(QStringLiteral("var oPose = oLayer.newPose( %1, %2 );")
                       .arg(number(double(pose->getX())), number(double(pose->getY()))), 3);
    // Nodes and records are matched by index. A node without a record is skipped but still uses up
    // its index, so the two stay in step.
    const QList<KxNode *> nodes = pose->getNodeList();
    for (int i = 0; i < nodes.size(); ++i) {
        if (const KxSwayNodeData *data = pose->getNodeData(i))
            writeNode(nodes.at(i), data);
    }
    script.addLine(QStringLiteral("oPose.setImagePath(") + literal(pose->getImagePath()) + QStringLiteral(");"), 3);
    script.addLine(QStringLiteral("oPose.setImageScale(%1);").arg(number(pose->getImageScale())), 3);
    // Written last, so the running script has filled the pose completely before the layer receives
    // it.
    script.addLine(QStringLiteral("oLayer.addPose( oPose, false );"), 3);
}

void KxSwayPresetWriter::writeNode(KxNode *node, const KxSwayNodeData *data)
{
    script.addLine(QStringLiteral("// Node Data  Section"), 3);
    script.addLine(QStringLiteral("var sNodeName = new String( %1 );").arg(literal(node->objectName())), 3);
    // Both variables are set back to 0 for each node; otherwise a failed lookup would leave the
    // previous node's result in place, and its data would be overwritten.
    script.addLine(QStringLiteral("var oNodeData = 0;"), 3);
    script.addLine(QStringLiteral("var oCurrNode = 0;"), 3);
    // A bone is searched by name in the skeleton the script runs on, so it may be absent there,
    // and then oCurrNode stays 0. Any other node is taken to be the selected node itself, whatever
    // its name.
    if (qstrcmp(node->metaObject()->className(), "KxBone") == 0) {
        script.addLine(QStringLiteral("if( oNode.inherits(\"KxSkeleton\") ){"), 3);
        script.addLine(QStringLiteral("oCurrNode = oNode.findBone( sNodeName );"), 4);
        script.addLine(QStringLiteral("}"), 3);
        script.addLine(QStringLiteral("oNodeData = oPose.findNodeData( sNodeName );"), 3);
    } else {
        script.addLine(QStringLiteral("oCurrNode = oNode;"), 3);
        script.addLine(QStringLiteral("oNodeData = oPose.findNodeData( sNodeName, true );"), 3);
    }
    // This test is evaluated when the preset runs: a figure that lacks the bone or the record
    // skips the whole block and goes on with the next node.
    script.addLine(QStringLiteral("if( oNodeData && oCurrNode ){"), 3);
    script.addLine(QStringLiteral("// Bone Data Transform Section"), 4);
    const KxVec3 &pos = data->getPos();
    script.addLine(QStringLiteral("oNodeData.setPos( new KxVec3( %1, %2, %3 ) );")
                       .arg(number(double(pos.x())), number(double(pos.y())), number(double(pos.z()))), 4);
    const KxVec3 &scale = data->getScale();
    script.addLine(QStringLiteral("oNodeData.setScale( new KxVec3( %1, %2, %3 ), %4 );")
                       .arg(number(double(scale.x())), number(double(scale.y())), number(double(scale.z())),
                            number(data->getGenScale())), 4);
    const KxQuat &rot = data->getRot();
    script.addLine(QStringLiteral("oNodeData.setRot( new KxQuat( %1, %2, %3, %4 ) );")
                       .arg(number(rot[0]), number(rot[1]), number(rot[2]), number(rot[3])), 4);
    script.addLine(QStringLiteral("// Bone Data Property Section"), 4);
    QList<KxFloatProperty *> properties;
    collectPoseProperties(node, properties);
    // Only properties with a value stored in this record are written; the rest do not appear in
    // the script.
    for (KxFloatProperty *property : qAsConst(properties)) {
        if (!data->hasPropertyValue(property))
            continue;
        // A morph's value channel is known by its morph's name.
        const KxBase *owner = property->getOwner();
        const QString name = !owner || owner->inherits("KxNode") ? property->objectName() : owner->objectName();
        script.addLine(QStringLiteral("oNodeData.addPropVal( oCurrNode, %1, %2 );")
                           .arg(literal(name), number(data->getPropertyValue(property))), 4);
    }
    script.addLine(QStringLiteral("}"), 3);
}
