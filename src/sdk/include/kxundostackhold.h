#ifndef KXUNDOSTACKHOLD_H
#define KXUNDOSTACKHOLD_H

#include "kxglobal.h"

#include <QString>

// Groups everything pushed while it is open into one undo step. accept()
// closes the group under a caption. A hold destroyed without accept() keeps
// its items all the same (as a step captioned "Edit", or inside the
// enclosing hold), so no change is lost. Holds nest: a hold closed while an
// older one is open joins that one. A hold always closes its own group, so
// an older hold closed while a newer one is still open (two layers' edits
// overlapping) becomes a step of its own.
class KXCORE_EXPORT KxUndoStackHold
{
public:
    KxUndoStackHold();
    ~KxUndoStackHold();

    void accept(const QString &caption);
    bool isOpen() const { return m_open; }

private:
    Q_DISABLE_COPY(KxUndoStackHold)
    void close(const QString &caption);
    quint32 m_id;
    bool m_open = true;
};

#endif
