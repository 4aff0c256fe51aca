/*
 * Turns numeric script arguments into host values, and throws into the calling script's context
 * when one does not fit. Both time readers take the same path: tickNumber() checks the type and
 * cuts the fraction, inTickRange() checks the bounds, and only then is the double cast to KxTime.
 * On failure a reader returns false and leaves *out as it was.
 */
#include "kxscriptargs.h"

#include <QScriptContext>
#include <QScriptValue>

#include <cmath>
#include <limits>

namespace {

bool tickNumber(QScriptContext *context, int index, const char *what, double *out)
{
    const QScriptValue v = context->argument(index);
    const double d = v.toNumber();
    // The type is checked on the value as passed, so the string "5" is refused although toNumber()
    // would give 5. A missing argument is undefined and fails here too.
    if (!v.isNumber() || !std::isfinite(d)) {
        context->throwError(QScriptContext::TypeError,
                            QStringLiteral("%1 must be a finite number, not %2").arg(QLatin1String(what), v.toString()));
        return false;
    }
    *out = std::trunc(d);
    return true;
}

bool inTickRange(QScriptContext *context, double ticks, const QString &given)
{
    // Compared while still a double, because casting an out-of-range double to an integer is
    // undefined in C++.
    if (ticks >= double(std::numeric_limits<KxTime>::min()) && ticks <= double(std::numeric_limits<KxTime>::max()))
        return true;
    context->throwError(QScriptContext::RangeError, QStringLiteral("time %1 lies outside the tick range %2..%3")
                                                        .arg(given)
                                                        .arg(std::numeric_limits<KxTime>::min())
                                                        .arg(std::numeric_limits<KxTime>::max()));
    return false;
}

}

namespace KxScriptArgs {

bool time(QScriptContext *context, int index, KxTime *out)
{
    double ticks = 0;
    if (!tickNumber(context, index, "a time", &ticks) || !inTickRange(context, ticks, QString::number(ticks, 'g', 17)))
        return false;
    *out = KxTime(ticks);
    return true;
}

bool frameTime(QScriptContext *context, int index, KxTime step, KxTime *out)
{
    double frame = 0;
    // The fraction is cut before multiplying, so the time falls on a whole frame: frame 2.7 with
    // step 160 gives 2 * 160 = 320, not 432.
    if (!tickNumber(context, index, "a frame", &frame))
        return false;
    // Exact in a double whenever the result is in range; a product too large
    // even for a double becomes infinite and is refused as well.
    const double ticks = frame * double(step);
    if (!inTickRange(context, ticks, QStringLiteral("of frame %1").arg(QString::number(frame, 'g', 17))))
        return false;
    *out = KxTime(ticks);
    return true;
}

bool value(QScriptContext *context, int index, float *out)
{
    const QScriptValue v = context->argument(index);
    if (!v.isNumber()) {
        context->throwError(QScriptContext::TypeError,
                            QStringLiteral("a property value must be a number, not %1").arg(v.toString()));
        return false;
    }
    const double d = v.toNumber();
    // A finite double can still be too large: 1e39 exceeds the float maximum of about 3.4e38.
    if (!std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max())) {
        context->throwError(QScriptContext::RangeError,
                            QStringLiteral("%1 is not a value a property can hold").arg(v.toString()));
        return false;
    }
    *out = float(d);
    return true;
}

}
