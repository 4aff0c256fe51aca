#ifndef KXSWAYPOSEPROPERTIES_H
#define KXSWAYPOSEPROPERTIES_H

#include <QList>

class KxFloatProperty;
class KxNode;

// Rotation controls hold degrees, records hold radians.
constexpr double kxSwayDegToRad = 0.017453292519943295;
constexpr double kxSwayRadToDeg = 57.29577951308232;

// Appends the properties a pose holds for the node: its morphs' value
// channels, then its animatable, visible float properties that are not
// transform components and whose label does not mention scale.
void collectPoseProperties(KxNode *node, QList<KxFloatProperty *> &list);

#endif
