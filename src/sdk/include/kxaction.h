#ifndef KXACTION_H
#define KXACTION_H

#include "kxglobal.h"

#include <QAction>

// A host command. The action manager creates it through its class factory
// and calls init() once; triggering runs executeAction(), and a checkable
// action reports each change of its checked state through toggleAction().
class KXCORE_EXPORT KxAction : public QAction
{
    Q_OBJECT
public:
    explicit KxAction(const QString &text = QString(), const QString &description = QString(),
                      QObject *parent = nullptr);
    ~KxAction() override;

    QString getDescription() const { return m_description; }
    void setDescription(const QString &description);

    // Called once by the action manager after creation. Overrides end by
    // calling the base, which finishes the set-up (help, tool tips).
    virtual void init();
    bool isInitialized() const { return m_initialized; }

    // The group the action belongs to in menus and the shortcut editor.
    virtual QString getActionGroup() const;

    // Registers the action with the help manager, the description as topic.
    void updateOnlineHelp();

public Q_SLOTS:
    void setOn(bool on);
    virtual void executeAction();
    virtual void toggleAction(bool onOff);

private Q_SLOTS:
    void onTriggered();

private:
    QString m_description;
    bool m_initialized = false;
};

#endif
