#ifndef KXSCENEFILEFORMAT_P_H
#define KXSCENEFILEFORMAT_P_H

#include "kxscenefile.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

class KxBase;
class KxFloatProperty;
class KxNode;

// What the scene-file writer and reader share: the layout, its sizes and
// the numbering of host objects. Private to kxcore.
namespace KxSceneFileFormat {

// The file, in QDataStream's big-endian encoding (Qt 5.15). f32 and f64
// travel as their bit patterns; str is a u32 byte count and that much UTF-8.
//
//   header    "KXSCENE\0", u32 format version
//   settings  i32 time, time step, play start, play end, anim start, anim end,
//             audio start frame; u8 has audio [str file, i32 length, f64 factor]
//             (the file relative to the scene file's folder when it lies in
//             or below it, else absolute); from version 4 on f64 frame
//             time (seconds, exact: the time step is it rounded to ticks)
//   figures   u32 count; each: u8 kind (0 node, 1 figure), node, and for a
//             figure u32 bone count, each bone: node, i32 parent, i32 follow
//             (indices into the figure's bones, -1 for none), and from
//             version 2 on u32 end count, each end: 3 f32 (offset from the
//             bone's origin); from version 3 on a figure then has str glTF
//             file (its meshes; relative to the scene file's folder when
//             inside it, empty for none) and f64 the scale it was read with
//   node      str name, str label, u8 hidden, 3 f32 origin, u8 rotation order,
//             u32 property count, properties, u8 has object [str name,
//             u32 modifier count, each: u8 kind (0 modifier, 1 morph),
//             str name, a morph's value channel as a property], and from
//             version 3 on u8 has rest [4 f32 rest rotation (x, y, z, w),
//             3 f32 rest scale]
//   property  str name, str label, u8 flags (1 hidden, 2 animatable),
//             i32 XYZ interest, f32 min, f32 max, f32 static value,
//             u32 key count, each key: i32 time, f32 value
//   table     u32 number of host objects, i32 selection (-1 for none)
//   classes   u32 count; each: str class name, 16-byte GUID
//   objects   u32 count; each: u32 class index, u32 size, that many bytes of
//             sections (u16 id, u32 size, content); from version 5 on the
//             count is followed by u32 inflated size, u32 packed size and
//             that many bytes of a zlib stream that inflates to the entries
//   items     u32 count; each: i32 node number, i32 object number
//   checksum  MD5 of all that comes before, 16 bytes
//
// Host objects are numbered in file order (a node, its float properties,
// its object, the object's modifiers with their value channels, then a
// figure's bones in the same way); plug-in objects follow them.
const char Magic[8] = {'K', 'X', 'S', 'C', 'E', 'N', 'E', '\0'};
const int ChecksumSize = 16;
const quint8 NodeKind = 0;
const quint8 SkeletonKind = 1;
const quint8 ModifierKind = 0;
const quint8 MorphKind = 1;
const quint8 BoneKind = 0xff;  // never stored: bones are known by their place
const quint32 BoneEndsVersion = 2;  // the first version that stores bone ends
const quint32 MeshFileVersion = 3;  // the first with rest transforms and glTF files
const quint32 FrameTimeVersion = 4;  // the first that keeps the exact frame time
const quint32 PackedObjectsVersion = 5;  // the first whose object entries are deflated

// What the object entries may inflate to: a byte array holds them whole,
// and a small file must not claim more than a large one could.
const qint64 MaxInflatedBytes = (qint64(1) << 31) - (qint64(1) << 20);
inline qint64 maxInflatedSize()
{
    return qMin(2 * KxSceneFile::maxFileSize(), MaxInflatedBytes);
}

// Smallest encodings from the layout above, used to bound counts by the
// bytes left.
const int U8Bytes = 1;
const int I32Bytes = 4;
const int F32Bytes = 4;
const int EmptyStringBytes = 4;
const int GuidBytes = 16;
const int HeaderBytes = int(sizeof Magic) + I32Bytes;
const int KeyBytes = I32Bytes + F32Bytes;
const int MinPropertyBytes = 2 * EmptyStringBytes + U8Bytes + I32Bytes + 3 * F32Bytes + I32Bytes;
const int MinNodeBytes = 2 * EmptyStringBytes + U8Bytes + 3 * F32Bytes + U8Bytes + I32Bytes + U8Bytes;
const int BoneLinkBytes = 2 * I32Bytes;
const int EndBytes = 3 * F32Bytes;
const int MinBoneBytesBeforeEnds = MinNodeBytes + BoneLinkBytes;
const int MinBoneBytes = MinBoneBytesBeforeEnds + I32Bytes;
const int MinModifierBytes = U8Bytes + EmptyStringBytes;
const int MinClassBytes = EmptyStringBytes + GuidBytes;
const int MinObjectBytes = 2 * I32Bytes;
const int ItemBytes = 2 * I32Bytes;

inline QByteArray checksum(const char *data, int size)
{
    return QCryptographicHash::hash(QByteArray::fromRawData(data, size), QCryptographicHash::Md5);
}

inline QString className(const QObject *object)
{
    return QString::fromLatin1(object->metaObject()->className());
}

QList<KxFloatProperty *> floatProperties(const KxNode *node);
// Numbers every host object a plug-in object can refer to, in an order that
// the reader reproduces from the rebuilt figures.
void enumerateNode(KxNode *node, QVector<KxBase *> *list);

}

#endif
