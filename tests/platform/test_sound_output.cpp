// Sound output in pull mode: the source the audio sink reads from, and the
// output on a machine without a sound card.
#include "device/audio_sink_sound_output.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTest>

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
        // Odd read sizes, also ones that cut a sample: only whole samples come out.
        std::vector<float> all;
        for (qint64 size : {7, 4096, 65536 + 2, 3, 100000}) {
            QByteArray b(size, 0);
            const qint64 n = src.read(b.data(), size);
            QCOMPARE(n % qint64(sizeof(float)), 0);
            const float* f = reinterpret_cast<const float*>(b.constData());
            all.insert(all.end(), f, f + n / sizeof(float));
        }
        for (std::size_t i = 0; i < all.size(); ++i)
            QCOMPARE(all[i], tag(std::int64_t(i / 2), int(i % 2)));
        QCOMPARE(asked, (std::vector<std::int64_t>{0, 8192, 16384}));
        QCOMPARE(src.framesRead(), std::int64_t(all.size() / 2));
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
        visit.close();
        QCOMPARE(left.read(b.data(), b.size()), qint64(0));
        SoundPullSource stopped({44100, 2, 100}, Scope(), gen);
        stopped.end();
        QCOMPARE(stopped.read(b.data(), b.size()), qint64(0));
        QCOMPARE(calls, 1);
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
