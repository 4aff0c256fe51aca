#ifndef KXPOINTKEY_H
#define KXPOINTKEY_H

#include "kxtime.h"

// One recorded position of a control point on its layer's canvas.
class KxPointKey
{
public:
    KxPointKey() = default;
    KxPointKey(float x, float y, KxTime time) : x(x), y(y), time(time) {}

    float x = 0.0f;
    float y = 0.0f;
    KxTime time = 0;
};

#endif
