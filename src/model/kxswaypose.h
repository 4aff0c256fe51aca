#ifndef KXSWAYPOSE_H
#define KXSWAYPOSE_H

#include "kxbase.h"
#include "kxnode.h"
#include "kxquat.h"
#include "kxvec3.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QVector>

class KxSwayNodeData;

// A pose dot: a place on a layer's canvas and a snapshot of one node (a
// figure and its bones) held as one record per entry of the node list.
class KxSwayPose : public KxBase
{
    Q_OBJECT
public:
    KxSwayPose(float x = 0.0f, float y = 0.0f, KxNode *node = nullptr, bool capture = true);
    ~KxSwayPose() override;

    void loadSection(KxInFile *file, short id) override;
    void postLoadFile(const KxInFile *file) override;
    void setPointer(const KxInFile *file, short id, short index, KxBase *object) override;
    void save(KxOutFile *file) const override;

    float getX() const { return m_x; }
    float getY() const { return m_y; }
    // Emits poseChanged() after x and again after y.
    void setPosition(float x, float y);

    KxNode *getNode() const { return m_node; }
    void setNode(KxNode *node) { m_node = node; }

    int getNumNodeData() const { return m_nodeData.size(); }
    // Null when the slot is out of range or empty.
    KxSwayNodeData *getNodeData(int slot) const;
    // Takes ownership and deletes the record it replaces; grows the vector
    // with empty slots when needed. A negative slot discards the record.
    void setNodeDataAt(int slot, KxSwayNodeData *data);
    // Deletes the records that fall off; new slots are empty.
    void resizeNodeData(int count);

    // Bones without a follow bone in the skeleton's order, then the node
    // itself (unless it is a following bone). Computed fresh on every call.
    QList<KxNode *> getNodeList() const;
    static QList<KxNode *> nodeListOf(KxNode *node);

    bool isLegacy() const { return m_legacy; }
    void setLegacy(bool legacy) { m_legacy = legacy; }

    // Replaces every record with the node's current control values.
    void captureFromScene();
    // Writes every stored value to the node and asks the scene to redraw.
    void applyToScene();
    // Passes old-style records once through the node so that they hold
    // control values; leaves the node in the converted pose.
    void convertLegacyValues();

    // The image, loaded (and greyed when disabled) on first use; null when
    // there is none or it cannot be read.
    const QPixmap &getImagePixmap();

Q_SIGNALS:
    void poseChanged();

public Q_SLOTS:
    QString getImagePath();
    void setImagePath(QString path);
    void setNodeData(QString nodeName, KxVec3 pos, KxVec3 scale, double genScale, KxQuat rot);
    void setDisabled(bool disabled);
    bool isDisabled();
    KxSwayNodeData *findNodeData(QString nodeName, bool isTopLevel);
    KxSwayNodeData *findNodeData(QString nodeName);
    // Scripts only make sure the image is loaded; the plug-in uses
    // getImagePixmap().
    void getImage();
    double getImageScale();
    void setImageScale(double scale);

private:
    void clearNodeData();

    float m_x;
    float m_y;
    // Guarded: a node removed from the scene leaves a pose without node
    // rather than a dangling pointer.
    QPointer<KxNode> m_node;
    QVector<KxSwayNodeData *> m_nodeData;
    bool m_legacy = false;
    bool m_disabled = false;
    QString m_imagePath;
    QPixmap m_imageCache;
    double m_imageScale = 1.0;
};

#endif
