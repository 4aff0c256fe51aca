#ifndef KXSAVEFILTERACTION_H
#define KXSAVEFILTERACTION_H

#include "kxaction.h"

class KxSaveFilter;

// Offers a save filter (by its class name) under File > Save As and runs the
// save: pre-save check, file dialog, options dialog, write, and a message
// when the write fails.
class KXCORE_EXPORT KxSaveFilterAction : public KxAction
{
    Q_OBJECT
public:
    explicit KxSaveFilterAction(const QString &filterClassName, QObject *parent = nullptr);
    ~KxSaveFilterAction() override;

    QString getFilterClassName() const { return m_filterClassName; }
    KxSaveFilter *getFilter() const;

    // Takes the filter's description as text when none was given.
    void init() override;
    QString getActionGroup() const override;

    // The whole save; asks for a file name when fileName is empty. Returns
    // the filter's result code, or Cancelled, Refused or NoFilter.
    int save(const QString &fileName = QString());

public Q_SLOTS:
    void executeAction() override;

private:
    QString m_filterClassName;
};

#endif
