#ifndef KXTESTOTHER_H
#define KXTESTOTHER_H

#include "kxbase.h"

// A class of the test plug-in that is neither a link nor a data item.
class KxTestOther : public KxBase
{
    Q_OBJECT
public:
    KxTestOther();
    ~KxTestOther() override;

    static int liveCount();
};

#endif
