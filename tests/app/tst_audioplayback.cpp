// Sound in posewright's window without a sound device: the message, and
// playback whose frames follow the output's clock.

#include "kxappwindow.h"
#include "kxaudioclip.h"
#include "kxaudiodata.h"
#include "kxaudiooutput.h"
#include "kxscene.h"
#include "kxtimeline.h"
#include "kxwaveform.h"

#include <QAudioDeviceInfo>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <sndfile.h>

// Drives a real application window through importing, playing, saving and reopening scenes with
// sound, and checks the messages, the clock and the drawn waveform. The tests share one window and
// the global scene, so each starts from whatever the one before left there. WAV files come from
// writeTone(), which puts them in a temporary directory that lives as long as the test object.
// Status bar texts are gathered in m_messages from the moment the window exists, so a test that
// looks for a new message has to allow for older ones.
class TestAudioPlayback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void noDeviceSaysSoOnce();
    void playbackFollowsSoundClock();
    void damagedImportKeepsTrack();
    void waveformFollowsTrack();
    void missingTrackOnOpen();

private:
    QString writeTone(const QString &name, int seconds);
    QTemporaryDir m_dir;
    KxAppWindow *m_window = nullptr;
    QStringList m_messages;
};

static const int Rate = 22050;

// Writes a mono 16-bit WAV of the given length and returns its path. If the file can't be created
// the result is an empty string, which the callers pass straight on to importAudio().
QString TestAudioPlayback::writeTone(const QString &name, int seconds)
{
    const QString fileName = m_dir.filePath(name);
    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *f = sf_open(QFile::encodeName(fileName).constData(), SFM_WRITE, &info);
    if (!f)
        return QString();
    // The cast comes first so that the product is worked out in size_t; 40 s gives 882000 samples.
    std::vector<qint16> s(size_t(Rate) * seconds);
    // A sawtooth that climbs from -10000 to 9900 in steps of 100 and starts over every 200
    // samples, about 110 Hz at this rate.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = qint16((i % 200) * 100 - 10000);
    // This call counts frames, not single values; with one channel the two are the same.
    sf_writef_short(f, s.data(), sf_count_t(s.size()));
    sf_close(f);
    return fileName;
}

void TestAudioPlayback::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_window = new KxAppWindow;
    m_window->show();
    // The signal also comes with an empty text when a message is cleared, and those are skipped.
    connect(m_window->statusBar(), &QStatusBar::messageChanged, this, [this](const QString &text) {
        if (!text.isEmpty())
            m_messages << text;
    });
}

void TestAudioPlayback::cleanupTestCase()
{
    delete m_window;
    kxScene->clear();
}

// Has to stay the first test that imports a sound. QtTest runs the slots in the order they are
// declared, and this one counts the notices since the window was made and expects the notice to be
// still on show.
void TestAudioPlayback::noDeviceSaysSoOnce()
{
    if (!QAudioDeviceInfo::defaultOutputDevice().isNull())
        QSKIP("this machine has a sound device");
    QString error;
    QVERIFY2(m_window->importAudio(writeTone(QStringLiteral("a.wav"), 1), &error), qPrintable(error));
    QVERIFY2(m_window->importAudio(writeTone(QStringLiteral("b.wav"), 1), &error), qPrintable(error));
    // Said after the import's own message, and still showing.
    QTRY_VERIFY(m_window->statusBar()->currentMessage().contains(QStringLiteral("No sound device")));
    // Playing without a device is one more occasion to complain; the count below shows that
    // neither this nor the second import repeated the notice.
    kxScene->getAudio()->play();
    kxScene->getAudio()->stop();
    const QStringList noDevice = m_messages.filter(QStringLiteral("No sound device"));
    QCOMPARE(noDevice.size(), 1);
    QVERIFY(!KxAudioOutput::instance()->hasDevice());
}

// 30 s of playback: each frame shown is the one the sound has reached.
void TestAudioPlayback::playbackFollowsSoundClock()
{
    QString error;
    QVERIFY2(m_window->importAudio(writeTone(QStringLiteral("long.wav"), 40), &error), qPrintable(error));
    KxTimeline *timeline = m_window->timeline();
    timeline->setLooping(false);
    // A frame is 160 ticks, so the range holds 2000 frames. Playback starts at frame 30 and is
    // followed for 900 more, well short of the end. The 40 s tone lasts too, as about 31.3 s of it
    // are reached.
    kxScene->setPlayRange(KxTimeRange(0, 160 * 2000));
    // Through the box beside the timeline: the sound 10 frames ahead.
    timeline->audioStartBox()->setValue(10);
    QCOMPARE(kxScene->getAudioStartFrame(), 10);
    timeline->setFrame(30);
    const KxTime startTime = kxScene->getTime();

    KxAudioOutput *out = KxAudioOutput::instance();
    // The output's counter may already hold frames from earlier playback, so only the difference
    // from here is used.
    const qint64 sentBefore = out->framesSent();
    KxTime lastTime = 0;
    qint64 lastSent = 0;
    KxTime lastClip = 0;
    // Goes with this scope, also when a check below ends the test early.
    QObject scope;
    // All three values are taken in the same signal, so they describe one moment and can be
    // compared after playback has stopped. The lambda writes to locals by reference, and scope is
    // declared after them so that it is destroyed, and the connection with it, before they are.
    connect(kxScene, &KxScene::timeChanged, &scope, [&](KxTime t) {
        lastTime = t;
        lastSent = out->framesSent() - sentBefore;
        lastClip = kxScene->getAudio()->getPosition();
    });
    timeline->play();
    QVERIFY(kxScene->getAudio()->isPlaying());
    // From the scene time plus the start frame (the sound has gone on since).
    const KxTime startPosition = kxScene->getAudio()->getPosition();
    // Frame 30 is tick 4800 and the start frame adds 1600, so the position must be at least 6400.
    // The allowance of one second covers sound played between play() and this reading.
    QVERIFY2(startPosition >= startTime + 160 * 10 && startPosition < startTime + 160 * 10 + KxTicksPerSecond,
             qPrintable(QString::number(startPosition)));
    QTRY_VERIFY_WITH_TIMEOUT(kxScene->getFrame() >= 30 + 900, 120000);
    timeline->stop();
    scope.disconnect();
    kxScene->disconnect(&scope);
    QVERIFY(!kxScene->getAudio()->isPlaying());

    // Turns samples sent into scene ticks, so both clocks are in one unit: 22050 samples make one
    // second of ticks.
    const double sentTicks = double(lastSent) * KxTicksPerSecond / Rate;
    const double sceneTicks = double(lastTime - startTime);
    qInfo("scene %.0f ticks, sound sent %.0f ticks", sceneTicks, sentTicks);
    // Scene and sound may be apart by less than one frame of 160 ticks, after 30 s as much as
    // after one, so a slow drift fails here.
    QVERIFY2(std::abs(sceneTicks - sentTicks) < 160.0,
             qPrintable(QStringLiteral("scene %1, sent %2 ticks").arg(sceneTicks).arg(sentTicks)));
    // The clip's position runs 1600 ticks ahead of the scene because of the 10 start frames; they
    // are taken off before comparing.
    QVERIFY(std::abs(double(lastClip - startTime - 1600) - sceneTicks) < 160.0);
}

void TestAudioPlayback::damagedImportKeepsTrack()
{
    QString error;
    QVERIFY2(m_window->importAudio(writeTone(QStringLiteral("good.wav"), 1), &error), qPrintable(error));
    KxAudioClip *kept = kxScene->getAudio();
    const QString bad = m_dir.filePath(QStringLiteral("bad.flac"));
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The first four bytes are the genuine FLAC marker, so the file looks like FLAC by name and by
    // start, and fails on what follows.
    f.write("fLaC then nothing sensible at all");
    f.close();
    QVERIFY(!m_window->importAudio(bad, &error));
    QVERIFY2(error.contains(QStringLiteral("bad.flac")), qPrintable(error));
    // Compares pointers: the scene must still hold the very same clip, not an equal one loaded
    // again.
    QCOMPARE(kxScene->getAudio(), kept);
}

void TestAudioPlayback::waveformFollowsTrack()
{
    // Silence, then a loud half second, then quiet.
    std::vector<qint16> s(size_t(Rate) * 2, 0);
    // In ticks the loud part runs from 2400 to 4800 and the quiet part from there to 9600. The
    // ranges asked for below stay inside one part each, so no peak mixes two levels.
    for (int i = Rate / 2; i < Rate; ++i)
        s[size_t(i)] = (i % 2) ? 30000 : -30000;
    for (int i = Rate; i < 2 * Rate; ++i)
        s[size_t(i)] = (i % 2) ? 1000 : -1000;
    KxWaveform *wave = m_window->timeline()->waveform();
    // The spy is set up before the track, and wait() needs an emission that arrives while the
    // event loop runs.
    QSignalSpy ready(wave, &KxWaveform::peaksReady);
    kxScene->setAudio(new KxAudioClip(KxAudioData::fromSamples(s, 1, Rate)));
    QVERIFY(ready.wait(10000));
    QVERIFY(wave->isVisible());
    int lo = 0, hi = 0;
    QVERIFY(wave->range(0, 2000, &lo, &hi));
    QCOMPARE(lo, 0);
    QCOMPARE(hi, 0);
    QVERIFY(wave->range(2400, 4700, &lo, &hi));
    QCOMPARE(lo, -30000);
    QCOMPARE(hi, 30000);
    QVERIFY(wave->range(5000, 9000, &lo, &hi));
    QCOMPARE(lo, -1000);
    QCOMPARE(hi, 1000);
    // The track ends at tick 9600, so this range holds no sound and range() says so by returning
    // false.
    QVERIFY(!wave->range(9700, 12000, &lo, &hi));
    // A new track while one is still being read: only the last one shows.
    kxScene->setAudio(new KxAudioClip(KxAudioData::fromSamples(std::vector<qint16>(size_t(Rate) * 60, 5), 1, Rate)));
    kxScene->setAudio(new KxAudioClip(KxAudioData::fromSamples(std::vector<qint16>(size_t(Rate), -7), 1, Rate)));
    // Both conditions are needed: peaks must be there and no work may be pending. The long track
    // is filled with 5 and the short one with -7, so the lowest value tells whose peaks these are.
    QTRY_VERIFY(wave->hasPeaks() && !wave->isComputing());
    QVERIFY(wave->range(0, 100, &lo, &hi));
    QCOMPARE(lo, -7);
    kxScene->removeAudio();
    QVERIFY(!wave->isVisible());
    QVERIFY(!wave->hasPeaks());

    // The background work reports its progress and gives up when asked.
    auto data = KxAudioData::fromSamples(std::vector<qint16>(size_t(Rate) * 30, 1), 1, Rate);
    std::atomic<bool> cancel(false);
    // Starts at -1, outside the range of a real report, so a value above 900 proves that the work
    // wrote it.
    std::atomic<int> permille(-1);
    QVERIFY(KxWaveform::computePeaks(*data, &cancel, &permille));
    QVERIFY(permille.load() > 900 && permille.load() <= 1000);
    cancel.store(true);
    QVERIFY(!KxWaveform::computePeaks(*data, &cancel, &permille));
}

void TestAudioPlayback::missingTrackOnOpen()
{
    QString error;
    const QString sound = writeTone(QStringLiteral("voice.wav"), 1);
    QVERIFY2(m_window->importAudio(sound, &error), qPrintable(error));
    const QString scene = m_dir.filePath(QStringLiteral("voice.pws"));
    QVERIFY2(m_window->saveScene(scene, &error), qPrintable(error));
    QVERIFY(QFile::remove(sound));
    // Drops the messages of the import and the save, which may name the same file; what is found
    // below was said by openScene().
    m_messages.clear();
    // QtTest fails the test if this warning does not come, so the line also checks that the
    // missing file is reported.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("voice\\.wav: no such file")));
    QVERIFY2(m_window->openScene(scene, &error), qPrintable(error));
    QVERIFY2(!m_messages.filter(QStringLiteral("voice.wav")).isEmpty(), qPrintable(m_messages.join('|')));
    // The scene keeps a clip for the lost file, only without samples, rather than dropping the
    // track.
    QVERIFY(kxScene->getAudio() && !kxScene->getAudio()->hasSamples());
    // Playing a track without samples is silent, the clock still runs.
    m_window->timeline()->setFrame(0);
    m_window->timeline()->play();
    QTRY_VERIFY(kxScene->getFrame() >= 3);
    m_window->timeline()->stop();
}

QTEST_MAIN(TestAudioPlayback)
#include "tst_audioplayback.moc"
