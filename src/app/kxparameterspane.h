#ifndef KXPARAMETERSPANE_H
#define KXPARAMETERSPANE_H

#include "kxnode.h"
#include "kxpane.h"

#include <QList>
#include <QPointer>

class KxFloatProperty;
class KxPropertySlider;
class QGroupBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The "Parameters" pane: one slider per control of the primary selection,
// grouped under Transforms, Morphs and Properties. It follows the
// selection; the values it shows follow the scene time, undo and redo and
// every other change, read again at most once per painted frame so that a
// drag elsewhere is not slowed by it.
class KxParametersPane : public KxPane
{
    Q_OBJECT
public:
    explicit KxParametersPane(QWidget *parent = nullptr);
    ~KxParametersPane() override;

    QList<KxPropertySlider *> sliders() const { return m_sliders; }
    // The slider of the property with that label, or null.
    KxPropertySlider *findSlider(const QString &label) const;

public Q_SLOTS:
    // The node whose controls are shown, or null.
    KxNode *getNode() const { return m_node; }
    // Shows the present values at once instead of with the next paint.
    void refresh() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry
    {
        KxFloatProperty *property;
        QString label;
        int control;  // index among the transform controls, or -1
    };
    void setNode(KxNode *node);
    void rebuild();
    QGroupBox *addGroup(const QString &title, const QList<Entry> &entries);
    void valuesChanged();

    QPointer<KxNode> m_node;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QVBoxLayout *m_layout;
    QLabel *m_title;
    QList<QGroupBox *> m_groups;
    QList<KxPropertySlider *> m_sliders;
    bool m_stale = false;  // values changed since they were last shown
};

#endif
