#ifndef KXSCRIPTARGS_H
#define KXSCRIPTARGS_H

#include "kxtime.h"

class QScriptContext;

// Checked reading of script arguments that the slot signature alone would
// wrap or round silently. Each reader throws a script error and returns
// false for a value it cannot take.
namespace KxScriptArgs {

// A time in ticks: a finite number inside the 32-bit tick range (fractions
// are cut off, as the int conversion does).
bool time(QScriptContext *context, int index, KxTime *out);
// A frame count that, times the scene's time step, stays inside the range.
bool frameTime(QScriptContext *context, int index, KxTime step, KxTime *out);
// A property value: a number that fits a float and is finite.
bool value(QScriptContext *context, int index, float *out);

}

#endif
