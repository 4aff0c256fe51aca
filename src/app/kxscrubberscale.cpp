/*
 * Measures the slider's present layout and range, from which xOfFrame() and frameAtX() then
 * convert both ways.
 */
#include "kxscrubberscale.h"

#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

KxScrubberScale::KxScrubberScale(const QSlider *scrubber, const QWidget *strip)
{
    QStyleOptionSlider option;
    option.initFrom(scrubber);
    option.orientation = Qt::Horizontal;
    const int handle = scrubber->style()->pixelMetric(QStyle::PM_SliderLength, &option, scrubber);
    m_left = scrubber->geometry().x() - strip->geometry().x() + handle * 0.5;
    m_span = qMax(1, scrubber->width() - handle);
    m_first = scrubber->minimum();
    // At least 1, since xOfFrame() divides by it: a range of 5..5 gives 1, not 0.
    m_frames = qMax(1, scrubber->maximum() - scrubber->minimum());
}
