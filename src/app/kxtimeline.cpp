/*
 * Builds the time bar and keeps it in step with the scene in both directions. Edits in the boxes,
 * the scrubber, the buttons and the playback timer become calls on kxScene; the scene's signals
 * come back to refresh(), which rewrites the widgets with their signals blocked so that this does
 * not count as another edit. The widgets hold frame numbers while the scene holds ticks: step()
 * turns a frame into ticks and frameAt() goes the other way. Whether it plays is the state of
 * m_timer alone, which calls advanceFrame() at each timeout.
 */
#include "kxtimeline.h"

#include "kxkeymarks.h"
#include "kxscene.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProxyStyle>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {
// The furthest frame the boxes take on either side of zero; refresh() narrows this when the time
// step is too long for it.
const int MaxFrame = 1000000;

// A click on the scrubber's groove jumps to the frame under the mouse (and
// the drag goes on from there), instead of paging toward it.
class ScrubberStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // The answer is a mask of the mouse buttons that set the value directly. Other hints go on
        // to the wrapped style.
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton | Qt::MiddleButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QSpinBox *frameSpin(QWidget *parent, const QString &name, const QString &tip)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(-MaxFrame, MaxFrame);
    box->setToolTip(tip);
    // Reports a typed number only once it is finished. Otherwise typing 120 would send the scene
    // to frames 1 and 12 on the way.
    box->setKeyboardTracking(false);
    // Room for a sign and seven digits, as in -1000000, with 30 pixels over for the frame and
    // arrows.
    box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("-0000000")) + 30);
    return box;
}
}

KxTimeline::KxTimeline(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Timeline"));
    // The scrubber with the key marks spans the whole width above the
    // buttons and boxes.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 3, 6, 3);
    outer->setSpacing(2);
    auto *layout = new QHBoxLayout;

    m_toStart = new QToolButton(this);
    m_toStart->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    m_toStart->setToolTip(tr("Go to the start of the play range"));
    m_play = new QToolButton(this);
    m_play->setObjectName(QStringLiteral("PlayButton"));
    m_play->setCheckable(true);
    m_play->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    m_play->setToolTip(tr("Play / Stop (Space)"));
    m_toEnd = new QToolButton(this);
    m_toEnd->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    m_toEnd->setToolTip(tr("Go to the end of the play range"));
    m_previousKey = new QToolButton(this);
    m_previousKey->setObjectName(QStringLiteral("PreviousKeyButton"));
    m_previousKey->setIcon(style()->standardIcon(QStyle::SP_MediaSeekBackward));
    m_previousKey->setToolTip(tr("Go to the previous key of the selection (,)"));
    m_nextKey = new QToolButton(this);
    m_nextKey->setObjectName(QStringLiteral("NextKeyButton"));
    m_nextKey->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
    m_nextKey->setToolTip(tr("Go to the next key of the selection (.)"));
    m_loop = new QCheckBox(tr("Loop"), this);
    m_loop->setChecked(true);

    m_start = frameSpin(this, QStringLiteral("StartFrame"), tr("First frame of the play range"));
    m_frame = frameSpin(this, QStringLiteral("CurrentFrame"), tr("Current frame"));
    m_end = frameSpin(this, QStringLiteral("EndFrame"), tr("Last frame of the play range"));
    m_scrub = new QSlider(Qt::Horizontal, this);
    m_scrub->setObjectName(QStringLiteral("Scrubber"));
    m_scrub->setTickPosition(QSlider::TicksBelow);
    auto *scrubStyle = new ScrubberStyle;  // over the application's style
    // setStyle() does not take ownership, so the slider is made the parent and the style is
    // deleted with it.
    scrubStyle->setParent(m_scrub);
    m_scrub->setStyle(scrubStyle);
    m_keyMarks = new KxKeyMarks(m_scrub, this);
    m_rate = new QLabel(this);

    layout->addWidget(m_toStart);
    layout->addWidget(m_play);
    layout->addWidget(m_toEnd);
    layout->addWidget(m_previousKey);
    layout->addWidget(m_nextKey);
    layout->addWidget(m_loop);
    layout->addSpacing(8);
    layout->addWidget(new QLabel(tr("Start"), this));
    layout->addWidget(m_start);
    layout->addStretch(1);
    layout->addWidget(new QLabel(tr("End"), this));
    layout->addWidget(m_end);
    layout->addSpacing(8);
    layout->addWidget(new QLabel(tr("Frame"), this));
    layout->addWidget(m_frame);
    layout->addWidget(m_rate);
    outer->addWidget(m_scrub);
    outer->addWidget(m_keyMarks);
    outer->addSpacing(2);
    outer->addLayout(layout);

    // The default coarse timer may be off by 5 percent, which would show as uneven playback.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &KxTimeline::advanceFrame);
    // Uses clicked, not toggled: play() and stop() call setChecked() themselves, and that emits
    // toggled but not clicked, so they do not call each other.
    connect(m_play, &QToolButton::clicked, this, [this](bool on) { on ? play() : stop(); });
    connect(m_toStart, &QToolButton::clicked, this, [this] { setFrame(kxScene->frameAt(kxScene->getPlayRange().start)); });
    connect(m_toEnd, &QToolButton::clicked, this, [this] { setFrame(kxScene->frameAt(kxScene->getPlayRange().end)); });
    connect(m_previousKey, &QToolButton::clicked, this, &KxTimeline::previousKey);
    connect(m_nextKey, &QToolButton::clicked, this, &KxTimeline::nextKey);
    connect(m_frame, QOverload<int>::of(&QSpinBox::valueChanged), this, &KxTimeline::setFrame);
    connect(m_scrub, &QSlider::valueChanged, this, &KxTimeline::setFrame);
    connect(m_start, QOverload<int>::of(&QSpinBox::valueChanged), this, &KxTimeline::onRangeEdited);
    connect(m_end, QOverload<int>::of(&QSpinBox::valueChanged), this, &KxTimeline::onRangeEdited);

    connect(kxScene, &KxScene::timeChanged, this, &KxTimeline::refresh);
    connect(kxScene, &KxScene::rangesChanged, this, &KxTimeline::refresh);
    // A new time step shows after the next update().
    connect(kxScene, &KxScene::sceneUpdated, this, &KxTimeline::refresh);
    connect(kxScene, &KxScene::sceneCleared, this, [this] {
        // Stops first, so that the timer does not go on stepping through an emptied scene.
        stop();
        refresh();
    });
    // Gives the boxes and the slider their first ranges and values, since no scene signal has come
    // yet.
    refresh();
}

KxTimeline::~KxTimeline() = default;

KxTime KxTimeline::step() const
{
    // Never below 1, as refresh() divides by it.
    return qMax<KxTime>(1, kxScene->getTimeStep());
}

bool KxTimeline::isLooping() const
{
    return m_loop->isChecked();
}

void KxTimeline::setLooping(bool loop)
{
    // The check box is the only store of this setting. advanceFrame() reads it at each step, so a
    // change while playing takes effect at once.
    m_loop->setChecked(loop);
}

int KxTimeline::frameInterval() const
{
    // Rounded to whole milliseconds: 24 frames a second are 41.67 ms and give 42, 30 give 33.
    return qMax(1, int(std::lround(1000.0 * double(step()) / double(KxTicksPerSecond))));
}

void KxTimeline::refresh()
{
    const KxTime s = step();
    const KxTimeRange range = kxScene->getPlayRange();
    const int first = kxScene->frameAt(range.start);
    // An end before the start counts as a range of one frame.
    const int last = qMax(first, kxScene->frameAt(range.end));
    const int frame = kxScene->frameAt(kxScene->getTime());
    // The slider clamps the frame to the play range, the frame box does not. Unblocked, a scene
    // time outside the range would come back through setFrame() as the clamped frame and move the
    // scene.
    const QSignalBlocker b1(m_frame), b2(m_start), b3(m_end), b4(m_scrub);
    // Frames whose tick count fits a KxTime.
    const int limit = qMin(MaxFrame, int(std::numeric_limits<KxTime>::max() / s));
    for (QSpinBox *box : {m_frame, m_start, m_end})
        box->setRange(-limit, limit);
    m_start->setValue(first);
    m_end->setValue(last);
    m_frame->setValue(frame);
    m_scrub->setRange(first, last);
    // About twenty ticks across the range: 0 to 100 gives one every 5 frames, while 0 to 10 would
    // give 0 and is raised to 1.
    m_scrub->setTickInterval(qMax(1, (last - first) / 20));
    m_scrub->setValue(frame);
    // Four significant digits, enough to tell 29.97 from 30.
    m_rate->setText(tr("%1 fps").arg(double(KxTicksPerSecond) / double(s), 0, 'g', 4));
}

void KxTimeline::setFrame(int frame)
{
    // Multiplied in 64 bits and then clamped, so a large frame ends at the limit of KxTime instead
    // of wrapping round. With a step of 160 ticks, frame 10 is tick 1600. The play range does not
    // limit the frame.
    const qint64 ticks = qint64(frame) * step();
    kxScene->setTime(KxTime(qBound<qint64>(std::numeric_limits<KxTime>::min(), ticks,
                                           std::numeric_limits<KxTime>::max())));
    // setTime says nothing when the time stays; the boxes may still differ.
    refresh();
}

void KxTimeline::previousKey()
{
    KxTime key;
    // The key's own tick goes to the scene rather than a frame number, so a key between two frames
    // is met exactly. With no key found, the time stays and key is not read.
    if (m_keyMarks->previousKey(kxScene->getTime(), &key))
        kxScene->setTime(key);
}

void KxTimeline::nextKey()
{
    KxTime key;
    if (m_keyMarks->nextKey(kxScene->getTime(), &key))
        kxScene->setTime(key);
}

void KxTimeline::onRangeEdited()
{
    const KxTime s = step();
    int first = m_start->value();
    int last = m_end->value();
    // Keep the range non-empty: the edited end pushes the other along.
    if (last < first) {
        // sender() tells which box was edited, so this must run from the boxes' signals. With a
        // range of 0 to 30, typing 40 as the start gives 40 to 40; typing -5 as the end gives -5
        // to -5.
        if (sender() == m_start)
            last = first;
        else
            first = last;
    }
    kxScene->setPlayRange(KxTimeRange(KxTime(qint64(first) * s), KxTime(qint64(last) * s)));
    // Shows the pushed end in the other box, also when the scene sends no signal.
    refresh();
}

void KxTimeline::play()
{
    // A second call while playing would restart the timer and announce the start again.
    if (isPlaying())
        return;
    const KxTimeRange range = kxScene->getPlayRange();
    const KxTime now = kxScene->getTime();
    // From the end (or outside the range) playing starts over.
    if (now < range.start || now >= range.end)
        setFrame(kxScene->frameAt(range.start));
    m_timer.start(frameInterval());
    m_play->setChecked(true);
    m_play->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    emit playingChanged(true);
}

void KxTimeline::stop()
{
    if (!isPlaying()) {
        // Nothing was running, so the button is only brought back in line and no playingChanged is
        // sent.
        m_play->setChecked(false);
        return;
    }
    m_timer.stop();
    m_play->setChecked(false);
    m_play->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    emit playingChanged(false);
}

void KxTimeline::togglePlay()
{
    isPlaying() ? stop() : play();
}

void KxTimeline::advanceFrame()
{
    const KxTimeRange range = kxScene->getPlayRange();
    const int first = kxScene->frameAt(range.start);
    const int last = qMax(first, kxScene->frameAt(range.end));
    const int frame = kxScene->frameAt(kxScene->getTime());
    // Looping over 0 to 3 shows 0, 1, 2, 3, 0. A time before the range, set from elsewhere while
    // playing, goes to the first frame whether looping or not.
    if (frame >= last || frame < first) {
        // Reached when something else moved the time to the end or past it, or turned looping off
        // there; the time is left where it is.
        if (!isLooping() && frame >= last) {
            stop();
            return;
        }
        setFrame(first);
    } else {
        setFrame(frame + 1);
    }
    // Stops as soon as the last frame is shown, not one interval later. The time is read back from
    // the scene, as a listener to the change may have moved it.
    if (!isLooping() && kxScene->frameAt(kxScene->getTime()) >= last)
        stop();
    // The frame rate can change while playing.
    if (isPlaying() && m_timer.interval() != frameInterval())
        m_timer.setInterval(frameInterval());
}
