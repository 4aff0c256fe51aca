#ifndef KXTIMELINE_H
#define KXTIMELINE_H

#include "kxtime.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class KxAudioClip;
class KxKeyMarks;
class KxWaveform;
class QCheckBox;
class QLabel;
class QSlider;
class QSpinBox;
class QToolButton;

// The scene's time bar: current frame, play range start and end, a scrub
// slider over the play range, and play/stop at the scene's frame rate. Every
// change of time goes through kxScene->setTime, one frame at a time while
// playing, so listeners see every frame. With a sound track the frames
// follow the sound output's clock, so picture and sound stay together.
class KxTimeline : public QWidget
{
    Q_OBJECT
public:
    explicit KxTimeline(QWidget *parent = nullptr);
    ~KxTimeline() override;

    bool isPlaying() const { return m_timer.isActive(); }
    bool isLooping() const;
    void setLooping(bool loop);
    // Milliseconds between frames at the scene's frame rate.
    int frameInterval() const;

    QSpinBox *frameBox() const { return m_frame; }
    QSpinBox *startBox() const { return m_start; }
    QSpinBox *endBox() const { return m_end; }
    QSpinBox *audioStartBox() const { return m_audioStart; }
    QSlider *scrubber() const { return m_scrub; }
    QToolButton *playButton() const { return m_play; }
    KxKeyMarks *keyMarks() const { return m_keyMarks; }
    KxWaveform *waveform() const { return m_waveform; }

public Q_SLOTS:
    void play();
    void stop();
    void togglePlay();
    // One playback step: the next frame, wrapping or stopping at the end.
    void advanceFrame();
    void setFrame(int frame);
    // To the nearest key of the selection before (after) the scene time.
    void previousKey();
    void nextKey();

Q_SIGNALS:
    void playingChanged(bool playing);

private:
    void refresh();
    void onRangeEdited();
    void stepFrame();
    // Starts the sound at the scene time (if there is a track and playing).
    void syncAudio();
    void stopAudio();
    // A frame's sound at the scene time, when not playing.
    void scrubAudio();
    KxTime step() const;

    QToolButton *m_play;
    QToolButton *m_toStart;
    QToolButton *m_toEnd;
    QToolButton *m_previousKey;
    QToolButton *m_nextKey;
    KxKeyMarks *m_keyMarks;
    KxWaveform *m_waveform;
    QCheckBox *m_loop;
    QSpinBox *m_frame;
    QSpinBox *m_start;
    QSpinBox *m_end;
    QSpinBox *m_audioStart;
    QSlider *m_scrub;
    QLabel *m_rate;
    QTimer m_timer;
    QPointer<KxAudioClip> m_audio;  // the clip our playback started
    KxTime m_audioSceneBase = 0;     // scene time and clip position then
    KxTime m_audioClipBase = 0;
};

#endif
