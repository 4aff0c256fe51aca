#ifndef KXOPTIONSFRAME_H
#define KXOPTIONSFRAME_H

#include "kxglobal.h"

#include <QFrame>

// A frame of options that the host shows in a dialog before a file
// operation. The host calls applySelection() when the user confirms.
class KXCORE_EXPORT KxOptionsFrame : public QFrame
{
    Q_OBJECT
public:
    explicit KxOptionsFrame(QWidget *parent = nullptr);
    ~KxOptionsFrame() override;

    virtual void applySelection();
    // Hooks for frames that remember their choices or react to a reset.
    virtual void resetSelection();
    virtual void loadSettings();
    virtual void saveSettings();
};

#endif
