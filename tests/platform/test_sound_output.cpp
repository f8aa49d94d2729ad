// Sound output in pull mode: the source the audio sink reads from, and the
// output on a machine without a sound card.
#include "device/audio_sink_sound_output.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTest>
#include <QThread>

#include <cmath>
#include <thread>

using namespace plat;

namespace {
// Each sample tells which frame and channel it belongs to.
float tag(std::int64_t frame, int channel) { return float(frame % 100000) + (channel ? 0.5f : 0.0f); }
}  // namespace

class SoundOutputTest : public QObject {
    Q_OBJECT

private slots:
    void readsInAnySizeFollowTheRequestsInOrder() {
        std::vector<std::int64_t> asked;
        const SoundFormat format{44100, 2, 8192};
        SoundPullSource src(format, Scope(), [&](const SampleRequest& r) {
            asked.push_back(r.position);
            for (int f = 0; f < r.frames; ++f)
                for (int c = 0; c < r.channels; ++c) r.data[f * r.channels + c] = tag(r.position + f, c);
            return r.frames;
        });
        // Odd read sizes, also ones that cut a frame: only whole frames come out.
        std::vector<float> all;
        for (qint64 size : {7, 4096, 65536 + 2, 3, 100000}) {
            QByteArray b(size, 0);
            const qint64 n = src.read(b.data(), size);
            QCOMPARE(n % qint64(2 * sizeof(float)), 0);
            const float* f = reinterpret_cast<const float*>(b.constData());
            all.insert(all.end(), f, f + n / sizeof(float));
        }
        for (std::size_t i = 0; i < all.size(); ++i)
            QCOMPARE(all[i], tag(std::int64_t(i / 2), int(i % 2)));
        // Whole answers only, covering what was read and one whole answer more.
        QCOMPARE(asked, (std::vector<std::int64_t>{0, 8192, 16384, 24576}));
        QCOMPARE(src.framesRead(), std::int64_t(all.size() / 2));
        QVERIFY(src.bytesAvailable() >= 8192 * 2 * qint64(sizeof(float)));
    }

    void aShortAnswerEndsTheSoundAfterItsFrames() {
        int calls = 0;
        SoundPullSource src({44100, 1, 1000}, Scope(), [&](const SampleRequest& r) {
            ++calls;
            std::fill(r.data, r.data + 300, 0.25f);
            return 300;
        });
        QByteArray b(8000, 0);
        QCOMPARE(src.read(b.data(), b.size()), qint64(300 * sizeof(float)));
        QVERIFY(src.ended());
        QCOMPARE(src.read(b.data(), b.size()), qint64(0));
        QCOMPARE(calls, 1);
    }

    void aClosedScopeOrStopAsksNoMore() {
        Scope visit = Scope::open();
        int calls = 0;
        auto gen = [&](const SampleRequest& r) {
            ++calls;
            return r.frames;
        };
        SoundPullSource left({44100, 2, 100}, visit, gen);
        QByteArray b(800, 0);
        QCOMPARE(left.read(b.data(), b.size()), qint64(800));
        QCOMPARE(calls, 2);  // the answer read, and one ahead
        visit.close();
        // What was held ahead goes quiet with the scope.
        QCOMPARE(left.read(b.data(), b.size()), qint64(0));
        SoundPullSource stopped({44100, 2, 100}, Scope(), gen);
        stopped.end();
        QCOMPARE(stopped.read(b.data(), b.size()), qint64(0));
        QCOMPARE(calls, 2);
    }

    // A device that can't take float stereo at 44100 gets the sound converted.
    void convertsToWhatTheDeviceTakes_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::newRow("16-bit stereo") << int(QAudioFormat::Int16) << 2 << 44100;
        QTest::newRow("float mono") << int(QAudioFormat::Float) << 1 << 44100;
        QTest::newRow("32-bit stereo at 48000") << int(QAudioFormat::Int32) << 2 << 48000;
        QTest::newRow("8-bit mono at 22050") << int(QAudioFormat::UInt8) << 1 << 22050;
        QTest::newRow("16-bit six channels at 48000") << int(QAudioFormat::Int16) << 6 << 48000;
    }
    void convertsToWhatTheDeviceTakes() {
        QFETCH(int, format);
        QFETCH(int, channels);
        QFETCH(int, rate);
        QAudioFormat dev;
        dev.setSampleFormat(QAudioFormat::SampleFormat(format));
        dev.setChannelCount(channels);
        dev.setSampleRate(rate);
        // A 441 Hz tone, left at +0.5 x, right at -0.5 x.
        auto tone = [](double t) { return std::sin(2 * M_PI * 441 * t); };
        SoundPullSource conv({44100, 2, 8192}, Scope(), [&](const SampleRequest& r) {
            for (int f = 0; f < r.frames; ++f) {
                const double v = tone(double(r.position + f) / 44100);
                r.data[2 * f] = float(0.5 * v);
                r.data[2 * f + 1] = float(-0.25 * v);
            }
            return r.frames;
        }, dev);
        const int frames = rate;  // one second, across several answers
        QByteArray b(qsizetype(frames) * dev.bytesPerFrame(), 0);
        qint64 got = 0;
        while (got < b.size()) {
            const qint64 n = conv.read(b.data() + got, b.size() - got);
            QVERIFY(n > 0);
            got += n;
        }
        QCOMPARE(conv.framesRead(), std::int64_t(frames));
        const double tolerance = format == QAudioFormat::UInt8 ? 0.02 : 0.002;
        for (int f = 0; f < frames; f += 37) {
            const double v = tone(double(f) / rate);
            const double left = 0.5 * v, right = -0.25 * v;
            for (int c = 0; c < channels; ++c) {
                const double want = channels == 1 ? (left + right) / 2 : c == 0 ? left : c == 1 ? right : 0.0;
                const double have = double(dev.normalizedSampleValue(b.constData() + f * dev.bytesPerFrame() +
                                                                      c * dev.bytesPerSample()));
                if (std::abs(have - want) > tolerance)
                    QFAIL(qPrintable(QStringLiteral("frame %1 channel %2: %3, not %4").arg(f).arg(c).arg(have).arg(want)));
            }
        }
    }

    // The sink may read on a thread of its own: the generator is still asked
    // on the app's thread only, ahead of the reads.
    void readsOnAnotherThreadAskOnTheAppThread() {
        std::vector<bool> onAppThread;
        QThread* app = QThread::currentThread();
        SoundPullSource src({44100, 2, 8192}, Scope(), [&](const SampleRequest& r) {
            onAppThread.push_back(QThread::currentThread() == app);
            std::fill(r.data, r.data + r.frames * r.channels, 0.1f);
            return r.frames;
        });
        src.fill();
        QCOMPARE(onAppThread.size(), std::size_t(1));
        qint64 n = 0;
        std::thread reader([&] {
            QByteArray b(8192 * 8, 0);
            n = src.read(b.data(), b.size());
        });
        reader.join();
        QCOMPARE(n, qint64(8192 * 8));  // what was held ahead
        QCOMPARE(onAppThread.size(), std::size_t(1));
        QTRY_COMPARE(onAppThread.size(), std::size_t(2));  // topped up again from the app's event loop
        QVERIFY(std::all_of(onAppThread.begin(), onAppThread.end(), [](bool b) { return b; }));
    }

    // On a real output (the test run's PulseAudio null sink): the ring
    // tone's answers are whole 8192-frame requests, asked for on the app's
    // thread, and the device plays them.
    void playsOnARealOutput() {
        if (QMediaDevices::defaultAudioOutput().isNull())
            QSKIP("no sound output (tools/pulse-null-sink gives one)");
        AudioSinkSoundOutput out;
        std::vector<std::int64_t> asked;
        bool elsewhere = false, wrongSize = false;
        QThread* app = QThread::currentThread();
        Scope visit = Scope::open();
        QString why;
        auto channel = out.play({44100, 2, 8192}, visit, [&](const SampleRequest& r) {
            if (QThread::currentThread() != app) elsewhere = true;
            asked.push_back(r.position);
            wrongSize = wrongSize || r.frames != 8192;
            std::fill(r.data, r.data + r.frames * r.channels, 0.0f);
            return r.frames;
        }, &why);
        QVERIFY2(channel, qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(channel->framesPlayed() > 44100 / 4, 5000);
        QVERIFY(channel->playing());
        QVERIFY(!elsewhere && !wrongSize);
        for (std::size_t i = 0; i < asked.size(); ++i) QCOMPARE(asked[i], std::int64_t(i) * 8192);
        channel->stop();
        const std::size_t n = asked.size();
        QTest::qWait(300);
        QCOMPARE(asked.size(), n);
        QVERIFY(!channel->playing());
    }

    void withoutADeviceNothingPlaysAndTheReasonIsGiven() {
        AudioSinkSoundOutput out;
        QString why;
        int calls = 0;
        auto gen = [&](const SampleRequest& r) {
            ++calls;
            return r.frames;
        };
        QVERIFY(!out.play({44100, 0, 8192}, Scope(), gen, &why));
        QVERIFY(why.contains("format"));
        if (!QMediaDevices::defaultAudioOutput().isNull()) QSKIP("this machine has a sound output");
        why.clear();
        QVERIFY(!out.play({}, Scope(), gen, &why));
        QCOMPARE(why, QStringLiteral("no sound output device"));
        QCOMPARE(calls, 0);
    }
};

QTEST_GUILESS_MAIN(SoundOutputTest)
#include "test_sound_output.moc"
