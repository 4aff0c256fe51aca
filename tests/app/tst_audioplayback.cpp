// Sound in posewright's window without a sound device: the message, and
// playback whose frames follow the output's clock.

#include "kxappwindow.h"
#include "kxaudioclip.h"
#include "kxaudiodata.h"
#include "kxaudiooutput.h"
#include "kxscene.h"
#include "kxtimeline.h"

#include <QAudioDeviceInfo>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <sndfile.h>

class TestAudioPlayback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void noDeviceSaysSoOnce();
    void playbackFollowsSoundClock();
    void damagedImportKeepsTrack();

private:
    QString writeTone(const QString &name, int seconds);
    QTemporaryDir m_dir;
    KxAppWindow *m_window = nullptr;
    QStringList m_messages;
};

static const int Rate = 22050;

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
    std::vector<qint16> s(size_t(Rate) * seconds);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = qint16((i % 200) * 100 - 10000);
    sf_writef_short(f, s.data(), sf_count_t(s.size()));
    sf_close(f);
    return fileName;
}

void TestAudioPlayback::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_window = new KxAppWindow;
    m_window->show();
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

void TestAudioPlayback::noDeviceSaysSoOnce()
{
    if (!QAudioDeviceInfo::defaultOutputDevice().isNull())
        QSKIP("this machine has a sound device");
    QString error;
    QVERIFY2(m_window->importAudio(writeTone(QStringLiteral("a.wav"), 1), &error), qPrintable(error));
    QVERIFY2(m_window->importAudio(writeTone(QStringLiteral("b.wav"), 1), &error), qPrintable(error));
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
    kxScene->setPlayRange(KxTimeRange(0, 160 * 2000));
    // Through the box beside the timeline: the sound 10 frames ahead.
    timeline->audioStartBox()->setValue(10);
    QCOMPARE(kxScene->getAudioStartFrame(), 10);
    timeline->setFrame(30);
    const KxTime startTime = kxScene->getTime();

    KxAudioOutput *out = KxAudioOutput::instance();
    const qint64 sentBefore = out->framesSent();
    KxTime lastTime = 0;
    qint64 lastSent = 0;
    KxTime lastClip = 0;
    QMetaObject::Connection c = connect(kxScene, &KxScene::timeChanged, this, [&](KxTime t) {
        lastTime = t;
        lastSent = out->framesSent() - sentBefore;
        lastClip = kxScene->getAudio()->getPosition();
    });
    timeline->play();
    QVERIFY(kxScene->getAudio()->isPlaying());
    QCOMPARE(kxScene->getAudio()->getPosition(), startTime + 160 * 10);
    QTRY_VERIFY_WITH_TIMEOUT(kxScene->getFrame() >= 30 + 900, 120000);
    timeline->stop();
    disconnect(c);
    QVERIFY(!kxScene->getAudio()->isPlaying());

    const double sentTicks = double(lastSent) * KxTicksPerSecond / Rate;
    const double sceneTicks = double(lastTime - startTime);
    qInfo("scene %.0f ticks, sound sent %.0f ticks", sceneTicks, sentTicks);
    QVERIFY2(std::abs(sceneTicks - sentTicks) < 160.0,
             qPrintable(QStringLiteral("scene %1, sent %2 ticks").arg(sceneTicks).arg(sentTicks)));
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
    f.write("fLaC then nothing sensible at all");
    f.close();
    QVERIFY(!m_window->importAudio(bad, &error));
    QVERIFY2(error.contains(QStringLiteral("bad.flac")), qPrintable(error));
    QCOMPARE(kxScene->getAudio(), kept);
}

QTEST_MAIN(TestAudioPlayback)
#include "tst_audioplayback.moc"
