#ifndef KXVIEWPORTMGR_H
#define KXVIEWPORTMGR_H

#include "kxglobal.h"

#include <QObject>

// Owns the viewports of the main window. startManipulation() and
// endManipulation() bracket an interactive change of the scene (a drag)
// during which views redraw without their expensive extras.
class KXCORE_EXPORT KxViewportMgr : public QObject
{
    Q_OBJECT
public:
    explicit KxViewportMgr(QObject *parent = nullptr);
    ~KxViewportMgr() override;

    // Brackets nest; an end without a start is ignored.
    void startManipulation();
    void endManipulation();
    bool isManipulating() const { return m_depth > 0; }

Q_SIGNALS:
    void manipulationStarted();
    void manipulationEnded();

private:
    int m_depth = 0;
};

#endif
