#ifndef KXPANEACTION_H
#define KXPANEACTION_H

#include "kxaction.h"

class KxPane;

// Shows the pane of a class: its dock becomes visible and raised.
class KXCORE_EXPORT KxPaneAction : public KxAction
{
    Q_OBJECT
public:
    explicit KxPaneAction(const QString &paneClassName, QObject *parent = nullptr);
    ~KxPaneAction() override;

    QString getPaneClassName() const { return m_paneClassName; }
    // The pane through the main window's pane manager, or null.
    KxPane *findTargetPane() const;

    // Takes the pane's label as text when none was given.
    void init() override;
    QString getActionGroup() const override;

public Q_SLOTS:
    void executeAction() override;

private:
    QString m_paneClassName;
};

#endif
