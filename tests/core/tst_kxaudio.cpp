/*
 * Tests the sound track from file to output: decoding, resampling, playing, script calls and
 * storage in a scene file. Sounds are generated here, written through libsndfile or sox into a
 * temporary folder, and compared with what comes back. Playback goes to a WAV sink that is set
 * once before the first test and grows from test to test, so playing tests take the state before
 * they start and compare differences. The scene is global as well and is cleared after each test.
 */
#include "kxaudioclip.h"
#include "kxaudiodata.h"
#include "kxaudiooutput.h"
#include "kxscene.h"
#include "kxscenefile.h"
#include "kxscriptengine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sndfile.h>

#include <cmath>

namespace {
// Rate and Channels describe both the generated sounds and what the sink comparisons assume, so
// sample indexes below are frame * Channels + channel.
const int Rate = 44100;
const int Channels = 2;

// A 440 Hz tone on the left, 660 Hz on the right, at half scale.
std::vector<qint16> tone(int frames)
{
    // Samples are interleaved, left then right. Different pitches on the two sides make swapped
    // channels show up.
    std::vector<qint16> s(size_t(frames) * Channels);
    for (int i = 0; i < frames; ++i) {
        s[size_t(i) * 2] = qint16(std::lround(16000.0 * std::sin(2.0 * M_PI * 440.0 * i / Rate)));
        s[size_t(i) * 2 + 1] = qint16(std::lround(16000.0 * std::sin(2.0 * M_PI * 660.0 * i / Rate)));
    }
    return s;
}

bool writeSound(const QString &fileName, int format, const std::vector<qint16> &samples)
{
    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = Channels;
    info.format = format;
    SNDFILE *f = sf_open(QFile::encodeName(fileName).constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    // Lossy coders at their best, so that the comparison means something.
    double level = 0.0;
    sf_command(f, SFC_SET_COMPRESSION_LEVEL, &level, sizeof(level));
    const sf_count_t frames = sf_count_t(samples.size() / Channels);
    const bool ok = sf_writef_short(f, samples.data(), frames) == frames;
    // sf_close stands first so that the file is closed even after a short write. Its result counts
    // too, since buffered data may only reach the disk on closing.
    return sf_close(f) == 0 && ok;
}

// RMS difference of a's frames from lag on against b's, over frames.
double rmsDifference(const KxAudioData &a, const std::vector<qint16> &b, qint64 lag, qint64 from, qint64 frames)
{
    // There is no range check: from + lag must not be negative, and both sounds must reach past
    // the end of the window. The one caller starts at frame 22050 with a lag of at most 2400
    // either way, well inside two seconds of sound.
    double sum = 0.0;
    for (qint64 i = from * Channels; i < (from + frames) * Channels; ++i) {
        const double d = double(a.samples()[i + lag * Channels]) - double(b[size_t(i)]);
        sum += d * d;
    }
    return std::sqrt(sum / double(frames * Channels));
}
}

class TestKxAudio : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void decodeFormats_data();
    void decodeFormats();
    void refusedFiles_data();
    void refusedFiles();
    void render_data();
    void render();
    void playSendsClipSamplesInRealTime();
    void snippetStopsByItself();
    void scriptCalls();
    void sceneFileKeepsTrack();
    void missingTrackKeepsReference();

private:
    // Stores the number of frames in the sink and returns the error text of the decoder.
    QString sinkFrames(qint64 *frames);
    // Removes the folder and the sounds in it when the test object goes away.
    QTemporaryDir m_dir;
    QString m_sink;
};

void TestKxAudio::initTestCase()
{
    // Runs once before the other tests, so the sink is in place before anything plays.
    QVERIFY(m_dir.isValid());
    m_sink = m_dir.filePath(QStringLiteral("sink.wav"));
    QString error;
    QVERIFY2(KxAudioOutput::instance()->setSinkFile(m_sink, &error), qPrintable(error));
}

void TestKxAudio::cleanup()
{
    // Called after each test function and each data row, so no track is carried over into the next
    // one.
    kxScene->clear();
}

void TestKxAudio::decodeFormats_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("frameSlack");
    QTest::addColumn<double>("maxRms");

    // A maxRms of 0 stands for a lossless format and asks for identical samples. A format of 0, in
    // the mp3 row, sends the sound through sox instead of libsndfile.
    QTest::newRow("wav") << "wav" << int(SF_FORMAT_WAV | SF_FORMAT_PCM_16) << 0 << 0.0;
    QTest::newRow("flac") << "flac" << int(SF_FORMAT_FLAC | SF_FORMAT_PCM_16) << 0 << 0.0;
    // Lossy: the length within a frame of 30 fps, the wave within a few
    // percent of its amplitude.
    QTest::newRow("ogg") << "ogg" << int(SF_FORMAT_OGG | SF_FORMAT_VORBIS) << 1470 << 800.0;
    // MP3 through sox (libsndfile's own MP3 encoder is noisy); the coder's
    // delay and padding without a gapless tag come to about 1.2 frames.
    QTest::newRow("mp3") << "mp3" << 0 << 2400 << 800.0;
}

void TestKxAudio::decodeFormats()
{
    QFETCH(QString, suffix);
    QFETCH(int, format);
    QFETCH(int, frameSlack);
    QFETCH(double, maxRms);

    const int frames = Rate * 2;
    const std::vector<qint16> samples = tone(frames);
    const QString fileName = m_dir.filePath(QStringLiteral("tone.") + suffix);
    if (format) {
        QVERIFY(writeSound(fileName, format, samples));
    } else {
        const QString wav = m_dir.filePath(QStringLiteral("for-sox.wav"));
        QVERIFY(writeSound(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, samples));
        QProcess sox;
        // sox picks the output format from the file suffix; -C 320 asks for MP3 at 320 kbit/s.
        sox.start(QStringLiteral("sox"), {wav, QStringLiteral("-C"), QStringLiteral("320"), fileName});
        QVERIFY2(sox.waitForFinished(60000) && sox.exitCode() == 0,
                 qPrintable(QStringLiteral("sox (scripts/deps.sh installs it): ") + sox.errorString()
                            + QString::fromLocal8Bit(sox.readAllStandardError())));
    }

    QString error;
    auto data = KxAudioData::decode(fileName, &error);
    QVERIFY2(data, qPrintable(error));
    QCOMPARE(data->channels(), Channels);
    QCOMPARE(data->sampleRate(), Rate);
    QVERIFY2(std::llabs(data->frames() - frames) <= frameSlack, qPrintable(QString::number(data->frames())));
    if (maxRms == 0.0) {
        QVERIFY(data->sampleVector() == samples);
    } else {
        // A lossy coder may shift the sound by its delay: the best lag
        // within a frame is taken, the wave must then match.
        double best = 1e9;
        qint64 bestLag = 0;
        // Tries each shift within the allowed slack on a tenth of a second from the middle of the
        // sound, away from the padding a coder may add at the ends.
        for (qint64 lag = -frameSlack; lag <= frameSlack; ++lag) {
            const double rms = rmsDifference(*data, samples, lag, Rate / 2, Rate / 10);
            if (rms < best) {
                best = rms;
                bestLag = lag;
            }
        }
        QVERIFY2(best <= maxRms, qPrintable(QStringLiteral("rms %1 at lag %2").arg(best).arg(bestLag)));
    }

    std::unique_ptr<KxAudioClip> clip(KxAudioClip::fromFile(fileName, &error));
    QVERIFY2(clip, qPrintable(error));
    // Multiplying before dividing keeps the precision. The exact 88200 frames give 88200 * 4800 /
    // 44100 = 9600 ticks.
    QCOMPARE(clip->getLength(), KxTime(data->frames() * KxTicksPerSecond / Rate));
    QCOMPARE(clip->getFileName(), fileName);
}

void TestKxAudio::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");

    QTest::newRow("empty") << QByteArray() << "empty.wav";
    QTest::newRow("text") << QByteArray("not a sound at all, just words\n").repeated(40) << "words.mp3";
    // The length is passed explicitly because the header holds zero bytes, at which a plain C
    // string would end.
    QTest::newRow("cut header") << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) << "cut.wav";
    // The content "-" is a marker: the test then writes no file, and the folder in the name does
    // not exist either.
    QTest::newRow("missing") << QByteArray("-") << "nowhere/none.flac";
}

void TestKxAudio::refusedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, name);

    const QString fileName = m_dir.filePath(name);
    if (content != "-") {
        // f is local to this block, so it is flushed and closed before loadAudio reads the file.
        QFile f(fileName);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // The track the scene had stays.
    auto *old = new KxAudioClip(KxAudioData::fromSamples(tone(100), Channels, Rate));
    kxScene->setAudio(old);
    QString error;
    QVERIFY(!kxScene->loadAudio(fileName, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(fileName)), qPrintable(error));
    // The message must say more than the path alone.
    QVERIFY(error.size() > fileName.size() + 4);
    QCOMPARE(kxScene->getAudio(), old);
}

void TestKxAudio::render_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("outChannels");
    // step is the number of source frames per output frame: 22050 / 44100 = 0.5 for a slower
    // source and about 1.088 for 48000 Hz.
    QTest::addColumn<double>("step");
    QTest::addColumn<qint64>("start");

    QTest::newRow("same rate") << 2 << 2 << 1.0 << qint64(0);
    QTest::newRow("from inside") << 2 << 2 << 1.0 << qint64(123);
    QTest::newRow("silence first") << 2 << 2 << 1.0 << qint64(-50);
    QTest::newRow("mono to stereo") << 1 << 2 << 1.0 << qint64(0);
    QTest::newRow("stereo to mono") << 2 << 1 << 1.0 << qint64(0);
    QTest::newRow("22050 to 44100") << 2 << 2 << 0.5 << qint64(0);
    QTest::newRow("48000 to 44100") << 2 << 2 << 48000.0 / 44100.0 << qint64(10);
}

void TestKxAudio::render()
{
    QFETCH(int, channels);
    QFETCH(int, outChannels);
    QFETCH(double, step);
    QFETCH(qint64, start);

    // A slow ramp: linear interpolation must reproduce it between samples.
    const int frames = 1000;
    // Frame i holds i * 10 + c, at most 9991, which fits 16 bits. The channel number in the last
    // digit shows which source channel a sample came from.
    std::vector<qint16> s(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[size_t(i) * channels + c] = qint16(i * 10 + c);
    auto data = KxAudioData::fromSamples(s, channels, Rate);

    const int outFrames = 300;
    // Filled with 7 so that silence has to be written: a sample left untouched would differ from
    // the expected 0 by more than the tolerance.
    std::vector<qint16> out(size_t(outFrames) * outChannels, 7);
    qint64 pos = start;
    double fraction = 0.0;
    KxAudioOutput::render(*data, &pos, &fraction, step, out.data(), outFrames, outChannels);
    for (int i = 0; i < outFrames; ++i) {
        // The source position of output frame i. With step 0.5, frame 3 reads at 1.5 and expects
        // 15 on the left; starting at -50, the first 50 frames expect silence.
        const double at = double(start) + i * step;
        for (int c = 0; c < outChannels; ++c) {
            double expected = 0.0;
            if (at >= 0.0 && at < frames - 1) {
                // A mono source feeds both outputs. Stereo to mono takes the mean, which here is
                // (0 + 1) / 2 = 0.5 above the ramp.
                const int sc = channels == 1 ? 0 : c;
                expected = at * 10.0 + sc;
                if (outChannels == 1 && channels == 2)
                    expected = at * 10.0 + 0.5;
            }
            QVERIFY2(std::abs(out[size_t(i) * outChannels + c] - expected) <= 1.0,
                     qPrintable(QStringLiteral("frame %1 channel %2: %3, not %4")
                                    .arg(i).arg(c).arg(out[size_t(i) * outChannels + c]).arg(expected)));
        }
    }
    // render moves pos and fraction on so that the next call can continue without a gap: from -50
    // at step 1, 300 frames lead to 250.
    QCOMPARE(double(pos) + fraction, double(start) + outFrames * step);
}

// The frames the sink holds so far, with the sink's samples in a string
// (for messages).
QString TestKxAudio::sinkFrames(qint64 *frames)
{
    QString error;
    // A sink that cannot be decoded counts as 0 frames, and the caller learns the reason only from
    // the returned text.
    auto data = KxAudioData::decode(m_sink, &error);
    *frames = data ? data->frames() : 0;
    return error;
}

void TestKxAudio::playSendsClipSamplesInRealTime()
{
    // A clip with a different value in every sample, so an offset shows.
    std::vector<qint16> s(size_t(Rate) * 3 * Channels);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = qint16((i * 7919) % 60000 - 30000);
    auto *clip = new KxAudioClip(KxAudioData::fromSamples(s, Channels, Rate));
    kxScene->setAudio(clip);
    KxAudioOutput *out = KxAudioOutput::instance();
    qint64 before = 0;
    // The sink may already hold sound from earlier tests, so both the frame count and the counter
    // of sent frames are taken as a baseline.
    sinkFrames(&before);
    const qint64 sentBefore = out->framesSent();

    const KxTime position = 2400;  // half a second in
    clip->setPosition(position);
    // The clock starts before play and is read after stop, so it encloses the whole time in which
    // samples could be sent.
    QElapsedTimer wall;
    wall.start();
    clip->play();
    QVERIFY(clip->isPlaying());
    // The real event loop and clock push the samples.
    QTRY_VERIFY(out->framesSent() - sentBefore > Rate / 2);
    QVERIFY(clip->getPosition() > position);
    clip->stop();
    const qint64 elapsedNs = wall.nsecsElapsed();
    QVERIFY(!clip->isPlaying());

    qint64 after = 0;
    const QString error = sinkFrames(&after);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Counted only after stop, when no further samples are added to the sink.
    const qint64 sent = after - before;
    QCOMPARE(sent, out->framesSent() - sentBefore);
    // As long as the play lasted, to well within a frame.
    const double seconds = double(elapsedNs) / 1e9;
    QVERIFY2(std::abs(double(sent) / Rate - seconds) < 1.0 / 30.0,
             qPrintable(QStringLiteral("%1 frames in %2 s").arg(sent).arg(seconds)));
    // Exactly the clip's samples from the position on.
    auto data = KxAudioData::decode(m_sink, nullptr);
    QVERIFY(data);
    // 2400 ticks * 44100 / 4800 = frame 22050, the clip frame that must be the first new one in
    // the sink.
    const qint64 first = qint64(position) * Rate / KxTicksPerSecond;
    for (qint64 i = 0; i < sent * Channels; ++i) {
        if (data->samples()[before * Channels + i] != s[size_t(first * Channels + i)])
            QFAIL(qPrintable(QStringLiteral("sample %1 differs").arg(i)));
    }
    // Stopping keeps where the sound was.
    QVERIFY(std::abs(clip->getPosition() - (position + sent * KxTicksPerSecond / Rate)) <= 1);
}

void TestKxAudio::snippetStopsByItself()
{
    auto *clip = new KxAudioClip(KxAudioData::fromSamples(tone(Rate), Channels, Rate));
    kxScene->setAudio(clip);
    // Connected before the snippet starts, so the signal cannot be missed.
    QSignalSpy stopped(clip, &KxAudioClip::stopped);
    const qint64 sentBefore = KxAudioOutput::instance()->framesSent();
    clip->playSnippet(960, 160);
    QVERIFY(clip->isPlaying());
    QTRY_COMPARE(stopped.count(), 1);
    QVERIFY(!clip->isPlaying());
    // The length must be exact and not merely close: 160 * 44100 / 4800 = 1470 frames, a thirtieth
    // of a second.
    QCOMPARE(KxAudioOutput::instance()->framesSent() - sentBefore, qint64(160 * Rate / KxTicksPerSecond));
    // A play during a snippet takes over and keeps playing.
    clip->playSnippet(0, 160);
    clip->play();
    // 100 ms is about three times the snippet's length, so an end left over from the snippet would
    // have stopped the clip by now.
    QTest::qWait(100);
    QVERIFY(clip->isPlaying());
    clip->stop();
}

void TestKxAudio::scriptCalls()
{
    const QString good = m_dir.filePath(QStringLiteral("script.wav"));
    QVERIFY(writeSound(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone(Rate)));
    const QString bad = m_dir.filePath(QStringLiteral("bad.ogg"));
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("OggS but not really");
    // Closing flushes the bytes, so the script finds the content and not an empty file.
    f.close();

    KxScriptEngine engine;
    QStringList printed;
    // Printed text is collected in order, one entry per print call. The checks below rely on that
    // order.
    connect(&engine, &KxScriptEngine::printed, this, [&printed](const QString &text) { printed << text; });
    QString error;
    const QString code = QStringLiteral(
        "print(Scene.loadAudio('%1'), Scene.getAudioLength());\n"
        "Scene.setAudioStartFrame(-12);\n"
        "print(Scene.getAudioStartFrame());\n"
        "try { Scene.loadAudio('%2'); print('no error'); } catch (e) { print(e); }\n"
        "print(Scene.getAudioLength());\n"
        "Scene.removeAudio();\n"
        "print(Scene.hasAudio());\n").arg(good, bad);
    QVERIFY2(engine.runCode(code, QStringLiteral("audio.js"), &error), qPrintable(error));
    // Comes before the indexed checks, as at() needs an entry to be there. The first one expects
    // 4800 because the file is one second long.
    QCOMPARE(printed.size(), 5);
    QCOMPARE(printed.at(0), QStringLiteral("true 4800"));
    QCOMPARE(printed.at(1), QStringLiteral("-12"));
    QVERIFY2(printed.at(2).contains(QStringLiteral("bad.ogg")), qPrintable(printed.at(2)));
    // The failed load kept the track.
    QCOMPARE(printed.at(3), QStringLiteral("4800"));
    QCOMPARE(printed.at(4), QStringLiteral("false"));
    // The start frame outlives the removal of the track; it belongs to the scene and not to the
    // clip.
    QCOMPARE(kxScene->getAudioStartFrame(), -12);
    QVERIFY(!kxScene->getAudio());
}

void TestKxAudio::sceneFileKeepsTrack()
{
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("project/sound")));
    const QString sound = m_dir.filePath(QStringLiteral("project/sound/line.flac"));
    QVERIFY(writeSound(sound, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, tone(Rate / 2)));
    QString error;
    QVERIFY2(kxScene->loadAudio(sound, &error), qPrintable(error));
    kxScene->setAudioStartFrame(7);
    const QString scene = m_dir.filePath(QStringLiteral("project/scene.pws"));
    QVERIFY2(KxSceneFile::save(scene, &error), qPrintable(error));
    // Stored relative to the scene: the folder can move as a whole.
    QFile file(scene);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.contains("sound/line.flac"));
    QVERIFY(!bytes.contains(QFile::encodeName(m_dir.path())));
    // Closed before the folder is renamed, since some platforms refuse to rename a folder with an
    // open file in it.
    file.close();
    QVERIFY(QDir(m_dir.path()).rename(QStringLiteral("project"), QStringLiteral("moved")));

    // Clearing first means that what is checked afterwards can only come from the scene file.
    kxScene->clear();
    QVERIFY2(KxSceneFile::load(m_dir.filePath(QStringLiteral("moved/scene.pws")), &error), qPrintable(error));
    KxAudioClip *clip = kxScene->getAudio();
    QVERIFY(clip);
    QVERIFY(clip->hasSamples());
    // The stored relative path is resolved against the place the scene is loaded from, so it now
    // points into the renamed folder.
    QCOMPARE(clip->getFileName(), m_dir.filePath(QStringLiteral("moved/sound/line.flac")));
    QCOMPARE(clip->getLength(), KxTime(KxTicksPerSecond / 2));
    QCOMPARE(kxScene->getAudioStartFrame(), 7);
}

void TestKxAudio::missingTrackKeepsReference()
{
    const QString sound = m_dir.filePath(QStringLiteral("gone.wav"));
    QVERIFY(writeSound(sound, SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone(Rate)));
    QString error;
    QVERIFY2(kxScene->loadAudio(sound, &error), qPrintable(error));
    const QString scene = m_dir.filePath(QStringLiteral("gone.pws"));
    QVERIFY2(KxSceneFile::save(scene, &error), qPrintable(error));
    // The sound is removed after saving, so the scene file refers to a track that is no longer
    // there.
    QVERIFY(QFile::remove(sound));

    kxScene->clear();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("gone\\.pws: .*gone\\.wav: no such file")));
    // A missing sound is a warning and not a failed load. The pattern above wants both the scene
    // and the sound named in it.
    QVERIFY2(KxSceneFile::load(scene, &error), qPrintable(error));
    KxAudioClip *clip = kxScene->getAudio();
    QVERIFY(clip);
    QVERIFY(!clip->hasSamples());
    QCOMPARE(clip->getFileName(), sound);
    // With the sound gone, the length of one second has to come from the scene file itself.
    QCOMPARE(clip->getLength(), KxTime(KxTicksPerSecond));
    // Saving again keeps the reference; with the file back it plays again.
    QVERIFY2(KxSceneFile::save(scene, &error), qPrintable(error));
    // Written only after the second save, so that save ran on a clip without samples and still had
    // to keep the file name.
    QVERIFY(writeSound(sound, SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone(Rate)));
    kxScene->clear();
    QVERIFY2(KxSceneFile::load(scene, &error), qPrintable(error));
    QVERIFY(kxScene->getAudio() && kxScene->getAudio()->hasSamples());
}

// Unlike the appless variant this creates an application object, which the event loop behind
// playback and the QTRY waits needs.
QTEST_MAIN(TestKxAudio)
#include "tst_kxaudio.moc"
