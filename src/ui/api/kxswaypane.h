#ifndef KXSWAYPANE_H
#define KXSWAYPANE_H

#include "kxpane.h"
#include "kxtime.h"

#include <QHash>

class KxNode;
class KxNodeMenu;
class KxScript;
class KxSwayLayer;
class KxSwayLayerGroup;
class KxSwayLayerView;
class QButtonGroup;
class QGroupBox;
class QRadioButton;
class QStackedWidget;
class QWidget;

// The plug-in's pane: the node menu, the mode (Edit, Preview, Record), the
// three recording options and, for the current node, its layer group. It
// follows the scene's nodes, selection and time; its slots are what
// scripts and the pane's commands call.
class KxSwayPane : public KxPane
{
    Q_OBJECT
public:
    enum SwayMode { EditMode = 0, PreviewMode = 1, RecordMode = 2 };
    Q_ENUM(SwayMode)

    explicit KxSwayPane(QWidget *parent = nullptr);
    ~KxSwayPane() override;

    // The host's pane, looked up by class name; null without a window.
    static KxSwayPane *find();

    bool providesOptionsMenu() const override;
    QSize sizeHint() const override;
    void fillOptionsMenu(QMenu *menu) override;

    KxNode *getCurrentNode() const { return currentNode; }
    KxNodeMenu *getNodeMenu() const { return nodeMenu; }
    QStackedWidget *getLayerGroupStack() const { return layerGroupStack; }

Q_SIGNALS:
    void playAudioChanged(bool onOff);
    void fillFramesChanged(bool onOff);
    void extendFramesChanged(bool onOff);

public Q_SLOTS:
    void buildNodeList();
    void nodeAdded(KxNode *node);
    void nodeRemoved(KxNode *node);
    void primarySelectionChanged(KxNode *node);
    void timeChanged(KxTime time);
    KxSwayLayerGroup *getLayerGroupByNode(KxNode *node);
    KxSwayLayerGroup *getActiveLayerGroup();
    KxSwayLayer *getActiveLayer();
    KxSwayLayerView *getActiveLayerView();
    KxSwayLayer *addLayer(KxNode *node, QString title);
    void addLayer();
    void renameLayer();
    void deleteLayer();
    void deleteAllLayers(KxNode *node);
    void deleteEmptyDefaultLayer(KxNode *node);
    void clearLayer();
    void clearLayerAnimation();
    bool playAudio();
    void setPlayAudio(bool onOff);
    bool fillFrames();
    void setFillFrames(bool onOff);
    bool extendFrames();
    void setExtendFrames(bool onOff);
    SwayMode mode();
    void setMode(int mode);
    // Appends the lines that restore the three options to the host's
    // interface state script.
    void saveStateScript(KxScript &script);
    void sceneCleared();
    void hideLayer(const QString &layerName, KxNode *node);
    void showLayer(const QString &layerName, KxNode *node);
    void hideAllLayers(bool onoff, KxNode *node);
    void hideLayer(const QString &layerName);
    void showLayer(const QString &layerName);
    void hideAllLayers(bool onoff);
    void hideMode(bool offon);
    bool modeHidden();

private Q_SLOTS:
    void selectNode(KxNode *node);
    void restoreFigure();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Asks for a layer name; false when the user cancels or gives none.
    bool askLayerName(const QString &proposal, QString *name);
    // A node deleted without leaving the scene first takes its group along.
    void nodeDestroyed(QObject *node);
    // After an undo or redo the active layer's control point stands where
    // its restored track says for the scene time.
    void followReplayedTrack();
    void removeGroup(KxNode *node);
    void watchGroup(KxSwayLayerGroup *group);

    KxNodeMenu *nodeMenu;
    QWidget *box;
    QGroupBox *modeGroup;
    QButtonGroup *modeButtons;
    QRadioButton *editButton;
    QRadioButton *previewButton;
    QRadioButton *recordButton;
    bool playAudioOn = true;
    bool fillFramesOn = true;
    bool extendFramesOn = true;
    KxNode *currentNode = nullptr;
    QStackedWidget *layerGroupStack;
    // Owns its groups: an entry that goes deletes its group.
    QHash<KxNode *, KxSwayLayerGroup *> layerGroups;
};

#endif
