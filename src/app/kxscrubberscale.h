#ifndef KXSCRUBBERSCALE_H
#define KXSCRUBBERSCALE_H

class QSlider;
class QWidget;

// How the timeline's frames map to x in a strip drawn under the scrubber:
// each frame lines up with the centre of the scrubber's handle at it.
class KxScrubberScale
{
public:
    KxScrubberScale(const QSlider *scrubber, const QWidget *strip);

    // x (strip pixels) of a frame, and the frame (fractional) at an x.
    double xOfFrame(double frame) const { return m_left + (frame - m_first) / m_frames * m_span; }
    double frameAtX(double x) const { return (x - m_left) / m_span * m_frames + m_first; }
    // The strip's part that the frames cover.
    double left() const { return m_left; }
    double right() const { return m_left + m_span; }

private:
    double m_left;
    double m_span;
    double m_first;
    double m_frames;
};

#endif
