#ifndef KXSWAYFILTERACTION_H
#define KXSWAYFILTERACTION_H

#include "kxsavefilteraction.h"

// Offers the Sway Preset filter under File > Save As.
class KxSwayFilterAction : public KxSaveFilterAction
{
    Q_OBJECT
public:
    KxSwayFilterAction();
    ~KxSwayFilterAction() override;
};

#endif
