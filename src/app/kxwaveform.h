#ifndef KXWAVEFORM_H
#define KXWAVEFORM_H

#include "kxtime.h"

#include <QPointer>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <memory>

class KxAudioClip;
class KxAudioData;
class QSlider;
class QThread;

// The sound track's waveform in a strip under the timeline's scrubber,
// lined up with its frames, so that keys can be put on the beats. The
// minimum and maximum of every millisecond are worked out once per track,
// in the background; a long track shows its progress meanwhile.
class KxWaveform : public QWidget
{
    Q_OBJECT
public:
    struct Peaks
    {
        int bucketFrames = 1;  // source frames per entry
        int sampleRate = 0;
        QVector<qint16> low;
        QVector<qint16> high;
    };

    explicit KxWaveform(QSlider *scrubber, QWidget *parent = nullptr);
    ~KxWaveform() override;

    static std::shared_ptr<Peaks> computePeaks(const KxAudioData &data, const std::atomic<bool> *cancel = nullptr,
                                               std::atomic<int> *permille = nullptr);
    bool hasPeaks() const { return m_peaks != nullptr; }
    bool isComputing() const { return m_thread != nullptr; }
    // Lowest and highest sample over a span of clip ticks; false outside.
    bool range(KxTime from, KxTime to, int *low, int *high) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void peaksReady();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void trackChanged();
    void cancel();

    QSlider *m_scrubber;
    QPointer<KxAudioClip> m_clip;
    std::shared_ptr<Peaks> m_peaks;
    QThread *m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::shared_ptr<std::atomic<int>> m_progress;
    QTimer m_progressTimer;
    bool m_showProgress = false;
};

#endif
