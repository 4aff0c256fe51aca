#ifndef KXPOINTKEY_H
#define KXPOINTKEY_H

#include "kxtime.h"

// One recorded position of a control point on its layer's canvas.
class KxPointKey
{
public:
    KxPointKey() = default;
    KxPointKey(float px, float py, KxTime t) : x(px), y(py), time(t) {}

    float x = 0.0f;
    float y = 0.0f;
    KxTime time = 0;
};

#endif
