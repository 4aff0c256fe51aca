#ifndef KXFILEIOFRAME_H
#define KXFILEIOFRAME_H

#include "kxoptionsframe.h"

// The options frame of a file filter; its title names the dialog it is
// shown in.
class KXCORE_EXPORT KxFileIOFrame : public KxOptionsFrame
{
    Q_OBJECT
public:
    explicit KxFileIOFrame(const QString &title = QString(), QWidget *parent = nullptr,
                           const QString &name = QString());
    ~KxFileIOFrame() override;

    QString getTitle() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }

private:
    QString m_title;
};

#endif
