// The call screen with fake devices and fake media streams: what a call
// publishes and plays, what shows, the call time, the end button, the
// caller's picture and the far side's video drawn through its pose.
#include "videosession.h"

#include "device/video_display.h"
#include "fakes/fake_services.h"
#include "harness.h"

#include <QFontMetricsF>
#include <QtTest>

using namespace testing;

namespace {

const QString kPeer = QStringLiteral("b0b");

QImage filled(QColor c, QSize s = QSize(320, 240)) {
    QImage img(s, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

struct Screen {
    Harness h;
    FakeServices fakes{h.host()};
    std::shared_ptr<plat::Container> root = std::make_shared<plat::Container>();
    std::shared_ptr<VideoSession> screen = std::make_shared<VideoSession>(h.host());
    QStringList ended;  // peer ids the end button handed over
    std::map<QString, PeerCardView> cards;

    Screen() {
        h.stage().top()->addChild(root);
        root->addChild(screen);
        screen->init(
            [this](const QString& id) -> std::optional<PeerCardView> {
                auto it = cards.find(id);
                if (it == cards.end()) return std::nullopt;
                return it->second;
            },
            [this](const QString& id) { ended << id; });
    }
    void addCard(const QString& id, const QString& name, const QString& place, const QString& picture) {
        PeerCardView v;
        v.data.id = id;
        v.data.username = name;
        v.data.imageURL = picture;
        v.location = place;
        cards[id] = v;
    }
    void call(const QString& peer = kPeer) {
        screen->startLocalStream(nullptr);
        screen->startRemoteStream(nullptr, peer);
    }
    FakeIncomingStream& incoming() { return *fakes.media->incoming.back(); }
    int picturesInHolder() const {
        int n = 0;
        for (const auto& c : screen->holder_mc->children()) n += c->isContainer();
        return n;
    }
};

}  // namespace

class VideoSessionTest : public QObject {
    Q_OBJECT
private slots:
    void callTime_data() {
        QTest::addColumn<double>("t");
        QTest::addColumn<QString>("text");
        QTest::newRow("under a second") << 0.4 << "00:00";
        QTest::newRow("a minute and a bit") << 65.7 << "01:05";
        QTest::newRow("twelve minutes") << 754.0 << "12:34";
        QTest::newRow("an hour") << 3600.0 << "1:00:00";
        QTest::newRow("an hour and a bit") << 3725.2 << "1:02:05";
        QTest::newRow("ten hours") << 36000.0 << "10:00:00";
        QTest::newRow("a second before the hour") << 3599.9 << "59:59";
    }
    void callTime() {
        QFETCH(double, t);
        QFETCH(QString, text);
        QCOMPARE(VideoSession::callTime(t), text);
    }

    void aCallPublishesPlaysShowsAndEnds() {
        Screen s;
        s.addCard(kPeer, QStringLiteral("bob"), QStringLiteral("Lyon, France"), QStringLiteral("http://127.0.0.1/bob.png"));
        QVERIFY(!s.screen->visible());
        s.call();
        QVERIFY(s.screen->visible());

        // The own side: "media" published once, camera and microphone set up
        // as a call wants them and attached.
        QCOMPARE(s.fakes.media->outgoing.size(), std::size_t(1));
        auto& out = *s.fakes.media->outgoing.front();
        QCOMPARE(out.published, std::vector<QString>{QStringLiteral("media")});
        auto cam = s.fakes.cameras->camera;
        QCOMPARE(out.camera, std::static_pointer_cast<plat::Camera>(cam));
        QCOMPARE(cam->size(), QSize(320, 240));
        QCOMPARE(cam->fps(), 12.0);
        QCOMPARE(cam->quality(), 80);
        QCOMPARE(cam->bandwidth, 0);
        auto mic = s.fakes.microphones->microphone;
        QCOMPARE(out.microphone, std::static_pointer_cast<plat::Microphone>(mic));
        QCOMPARE(mic->codec(), plat::Microphone::Codec::Speech);
        QVERIFY(mic->echoSuppression());

        // A second start of the own side while the camera is attached: nothing.
        s.screen->startLocalStream(nullptr);
        QCOMPARE(s.fakes.media->outgoing.size(), std::size_t(1));
        QCOMPARE(out.published.size(), std::size_t(1));

        // The far side: its "media" played from its peer id, its name and place shown.
        QCOMPARE(s.fakes.media->incoming.size(), std::size_t(1));
        QCOMPARE(s.incoming().peerId, kPeer);
        QCOMPARE(s.incoming().played, std::vector<QString>{QStringLiteral("media")});
        QCOMPARE(s.screen->username_txt->text(), QStringLiteral("bob"));
        QCOMPARE(s.screen->location_txt->text(), QStringLiteral("Lyon, France"));

        // Both videos show what their sources give.
        cam->pushFrame(filled(Qt::green));
        s.incoming().pushFrame(filled(Qt::blue));
        s.h.clock().deliverPosted();
        QCOMPARE(s.screen->localVideo->frame().pixelColor(5, 5), QColor(Qt::green));
        QCOMPARE(s.screen->remoteVideo->frame().pixelColor(5, 5), QColor(Qt::blue));
        QCOMPARE(s.screen->localVideoHolder->numChildren(), 1);
        QCOMPARE(s.screen->remoteVideoHolder->numChildren(), 1);

        // The call time follows the far stream's play time, every 500 ms.
        s.incoming().playTime = 65.7;
        s.h.clock().advance(499);
        QCOMPARE(s.screen->time_txt->text(), QStringLiteral("00:00"));
        s.h.clock().advance(1);
        QCOMPARE(s.screen->time_txt->text(), QStringLiteral("01:05"));

        // Notices go to the trace.
        s.incoming().sendNotice(plat::StreamCode::PlayStart);
        QVERIFY(s.h.host().trace().lines().contains(QStringLiteral("streamStatus: ") + plat::StreamCode::PlayStart));
        QVERIFY(s.h.host().trace().lines().contains(QStringLiteral("streamStatus: ") + plat::StreamCode::PublishStart));

        s.screen->endSession();
        QVERIFY(!s.screen->visible());
        QVERIFY(out.closed && s.incoming().closed);
        QVERIFY(!cam->active() && !mic->active());
        QCOMPARE(s.screen->localVideoHolder->numChildren(), 0);
        QCOMPARE(s.screen->remoteVideoHolder->numChildren(), 0);
        QVERIFY(!s.screen->camera && !s.screen->localVideo && !s.screen->remoteVideo && !s.screen->timer);
        QVERIFY(!s.screen->sendStream && !s.screen->recvStream);
        // Later notices, frames and ticks of the ended call change nothing.
        const int lines = s.h.host().trace().lines().size();
        s.incoming().sendNotice(plat::StreamCode::Closed);
        s.incoming().playTime = 754;
        s.h.clock().advance(2000);
        QCOMPARE(s.h.host().trace().lines().size(), lines);
        QCOMPARE(s.screen->time_txt->text(), QStringLiteral("01:05"));  // kept until the next call's first tick
        QCOMPARE(s.incoming().frameListeners(), std::size_t(0));

        // The next call starts afresh.
        s.call();
        QCOMPARE(s.fakes.media->outgoing.size(), std::size_t(2));
        QCOMPARE(s.fakes.media->running(), 2);
        s.screen->endSession();
        QCOMPARE(s.fakes.media->running(), 0);
    }

    // A user name is shown whole: a long one in smaller type, down to the
    // smallest; a short one at the largest.
    void theUserNameFitsItsBox() {
        Screen s;
        const QString names[] = {QStringLiteral("@bo"), QStringLiteral("@tom_on_a_bike"), QStringLiteral("@fifteen_letters")};
        for (const QString& name : names) {
            s.addCard(kPeer, name, QString(), QString());
            s.call();
            const plat::TextField& t = *s.screen->username_txt;
            QCOMPARE(t.text(), name);
            QVERIFY2(QFontMetricsF(t.qfont()).horizontalAdvance(name) <= t.boxWidth(), qPrintable(name));
            QVERIFY(t.format().size >= peermap::VideoGroup::kNameSmallest);
            s.screen->endSession();
        }
        s.addCard(kPeer, names[0], QString(), QString());
        s.call();
        QCOMPARE(s.screen->username_txt->format().size, peermap::VideoGroup::kNameSize);
    }

    // The place is shown in two lines above the own camera's frame: a longer
    // one in smaller type or, past the smallest, cut short, but never behind
    // the frame; its text stays whole.
    void thePlaceStaysAboveTheOwnCamera_data() {
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("smaller");
        QTest::newRow("one line") << QStringLiteral("Lyon, France") << false;
        QTest::newRow("two lines") << QStringLiteral("San Juan Capistrano, United States") << false;
        QTest::newRow("three lines at full size") << QStringLiteral("Nakhon Si Thammarat, Thailand") << true;
        QTest::newRow("far too long")
            << QStringLiteral("Llanfairpwllgwyngyll gogerychwyrndrobwll llantysilio gogogoch, United Kingdom") << true;
    }
    void thePlaceStaysAboveTheOwnCamera() {
        QFETCH(QString, place);
        QFETCH(bool, smaller);
        const auto frameStrip = [](const QString& at) {
            Screen s;
            s.addCard(kPeer, QStringLiteral("bob"), at, QString());
            s.call();
            if (s.screen->location_txt->text() != at) return QImage();
            const QRectF frame = peermap::VideoGroup::kLocalFrame;
            // From the frame's border down: two lines of full size type end
            // just above it.
            return s.h.render().copy(QRect(546, int(frame.top()) - 3, 142, 16));
        };
        QCOMPARE(frameStrip(place), frameStrip(QString()));
        Screen s;
        s.addCard(kPeer, QStringLiteral("bob"), place, QString());
        s.call();
        const plat::TextField& t = *s.screen->location_txt;
        const QFontMetricsF full(t.qfont());
        QCOMPARE(full.boundingRect(QRectF(0, 0, t.boxWidth() - 4, 1e6), Qt::TextWordWrap, place).height() > t.boxHeight() - 4,
                 smaller);
    }

    void withoutDevicesOrCard() {
        Screen s;
        s.fakes.cameras->camera = nullptr;
        s.fakes.microphones->microphone = nullptr;
        s.screen->username_txt->setText(QStringLiteral("before"));
        s.call(QStringLiteral("nobody"));
        QVERIFY(s.screen->visible());
        QCOMPARE(s.screen->localVideoHolder->numChildren(), 0);
        QVERIFY(!s.fakes.media->outgoing.front()->camera && !s.fakes.media->outgoing.front()->microphone);
        QCOMPARE(s.screen->username_txt->text(), QStringLiteral("before"));
        QVERIFY(s.fakes.webPictures->pending().isEmpty());
        // Without a camera nothing tells a second start from the first: the
        // first stream is closed, never left running.
        s.screen->startLocalStream(nullptr);
        QCOMPARE(s.fakes.media->running(), 2);
        s.screen->startRemoteStream(nullptr, QStringLiteral("nobody"));
        QCOMPARE(s.fakes.media->running(), 2);
        QCOMPARE(s.screen->remoteVideoHolder->numChildren(), 1);
        s.screen->endSession();
        QCOMPARE(s.fakes.media->running(), 0);
    }

    void endButtonHandsOverAnEmptyId() {
        Screen s;
        s.call();
        const QPointF c = s.screen->endCallButton->localToGlobal(QPointF(110, 26));
        s.h.tap(c.x(), c.y());
        QCOMPARE(s.ended, QStringList{QString()});
        QVERIFY(s.ended.front().isEmpty());
    }

    void oneCallerPictureAfterManyCalls() {
        Screen s;
        for (int i = 0; i < 4; ++i) {
            const QString url = QStringLiteral("http://127.0.0.1/p%1.png").arg(i);
            s.addCard(kPeer, QStringLiteral("bob"), QStringLiteral("Lyon"), url);
            s.call();
            s.screen->endSession();  // the picture comes after the end all the same
            QVERIFY(s.fakes.webPictures->deliver(url, filled(QColor(10 * i, 0, 0), QSize(200, 100))));
            s.h.clock().deliverPosted();
            QCOMPARE(s.picturesInHolder(), 1);
        }
        const auto pic = s.screen->holder_mc->childAt(s.screen->holder_mc->numChildren() - 1);
        QCOMPARE(pic->x(), 3.0);
        QCOMPARE(pic->y(), 3.0);
        QCOMPARE(pic->width(), 60.0);
        QCOMPARE(pic->height(), 60.0);
        // The latest call's picture.
        s.screen->setVisible(true);
        const QImage img = s.h.render();
        s.screen->setVisible(false);
        const QPointF mid = pic->localToGlobal(QPointF(100, 50));
        QCOMPARE(QColor(img.pixel(mid.toPoint())), QColor(30, 0, 0));
        // A failed picture leaves the holder as it was.
        s.addCard(kPeer, QStringLiteral("bob"), QStringLiteral("Lyon"), QStringLiteral("http://127.0.0.1/gone.png"));
        s.call();
        QVERIFY(s.fakes.webPictures->fail(QStringLiteral("http://127.0.0.1/gone.png")));
        s.h.clock().deliverPosted();
        QCOMPARE(s.picturesInHolder(), 1);
        // A peer's record can't make the screen read a file of this machine.
        s.screen->endSession();
        s.addCard(kPeer, QStringLiteral("bob"), QStringLiteral("Lyon"), QStringLiteral("file:///etc/passwd"));
        s.call();
        s.h.clock().deliverPosted();
        QVERIFY(s.fakes.webPictures->pending().isEmpty());
        QCOMPARE(s.picturesInHolder(), 1);
    }

    void remoteVideoDrawnThroughItsPose() {
        Screen s;
        const plat::PerspectiveProjection proj{74.2652, QPointF(400, 240)};
        s.root->setProjection(proj);
        s.screen->videoGroup->setPos(150, 200);
        s.call();
        s.incoming().pushFrame(filled(Qt::red));
        s.h.clock().deliverPosted();
        const QImage img = s.h.render();

        const double f = proj.focalLength(1024);
        const auto pose = s.screen->remoteVideoHolder->pose().value();
        auto drawnAt = [&](double x, double y) {
            const auto p = pose.map(x, y, 0);
            const QPointF inRoot = QPointF(p[0], p[1]) / p[3] + QPointF(150, 200);
            return proj.centre + (inRoot - proj.centre) * (f / (f + p[2] / p[3]));
        };
        // Each corner of the 320 by 240 video: red just inside, not just outside.
        const QPointF mid = drawnAt(160, 120);
        for (QPointF corner : {QPointF(0, 0), QPointF(320, 0), QPointF(320, 240), QPointF(0, 240)}) {
            const QPointF at = drawnAt(corner.x(), corner.y());
            QLineF towards(at, mid);
            towards.setLength(4);
            QLineF away(at, mid);
            away.setLength(-4);
            QCOMPARE(QColor(img.pixel(towards.p2().toPoint())), QColor(Qt::red));
            QVERIFY(QColor(img.pixel(away.p2().toPoint())) != QColor(Qt::red));
        }
        // It is about 1.4 times as wide as the holder's content, and not flat.
        QVERIFY(std::abs(drawnAt(320, 0).x() - drawnAt(0, 0).x() - 1.395 * 320) < 12);
        QVERIFY(std::abs(drawnAt(320, 0).y() - drawnAt(0, 0).y()) > 0.05);
    }
};

QTEST_MAIN(VideoSessionTest)
#include "test_videosession.moc"
