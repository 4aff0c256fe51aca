#ifndef KXSWAYPRESETWRITER_H
#define KXSWAYPRESETWRITER_H

#include <QList>
#include <QString>
#include <QStringList>

class KxNode;
class KxScript;
class KxSwayLayer;
class KxSwayNodeData;
class KxSwayPose;

// Writes a preset script: a script that rebuilds the selected layers of a
// figure, with their dots and records, on whatever figure is selected when
// it runs. A layer takes part when its key (title, '_', index) is selected.
class KxSwayPresetWriter
{
public:
    // layers are the figure's layer group in order; entries may be null.
    KxSwayPresetWriter(KxScript &script, const QList<KxSwayLayer *> &layers, const QStringList &selectedKeys);

    // The user interface and the list of the selected layers' titles.
    void writeLayerNames();
    // createLayers(), with one block per selected layer.
    void writeCreateLayers();

    static QString layerKey(const QString &title, int index);
    // 'g' with 6 significant digits; values that are not finite as the
    // script's own NaN and Infinity, so the script still runs.
    static QString number(double value);
    // A double-quoted script string literal of the text.
    static QString literal(const QString &text);

private:
    bool isSelected(int index) const;
    void writeLayer(int number, const KxSwayLayer *layer);
    void writePose(KxSwayPose *pose);
    void writeNode(KxNode *node, const KxSwayNodeData *data);

    KxScript &script;
    QList<KxSwayLayer *> layers;
    QStringList selectedKeys;
};

#endif
