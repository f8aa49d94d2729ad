// The profile card app on the fakes: the stored session, the sign-in in the
// web view and its refusals, the card's texts and place, and the layout.
#include "FacebookClient.h"
#include "Mirello.h"

#include "fakes/fake_services.h"
#include "host.h"
#include "stage.h"

#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>

using namespace mirello;

namespace {

// The pages and requests of these tests hang off this address: the profile at /me, the picture at
// /<uid>/picture and the sign-in's redirect page.
const QString kGraph = "http://127.0.0.1:8642";
const QString kDialog = "http://127.0.0.1:8642/dialog/oauth";
const QString kAppId = "100000000000042";
const QString kToken = "EAAsecret-token-1001";

// Has two work entries, so that a card showing "Old Place" or "Intern" would betray that the wrong
// one was taken.
const QByteArray kFull =
    R"({"id":"1001","first_name":"Ploy","last_name":"Srisuk","email":"ploy@example.org","website":"https://ploy.example",)"
    R"("status":"Off to the coast","work":[{"employer":{"name":"Blue Kite"},"position":{"name":"Designer"}},)"
    R"({"employer":{"name":"Old Place"},"position":{"name":"Intern"}}]})";
const QByteArray kEmployerOnly = R"({"id":"1002","first_name":"Jonas","last_name":"Berg","work":[{"employer":{"name":"Fjord Labs"}}]})";
// Has no "work" key at all, while kEmptyWork has the key with an empty list. Its id 1003 also
// makes it the wrong user's answer for a session stored as 1001.
const QByteArray kNoWork = R"({"id":"1003","first_name":"Amara","last_name":"Okafor","email":"amara@example.org"})";
const QByteArray kEmptyWork = R"({"id":"1004","first_name":"Lee","last_name":"Min","work":[]})";

QImage face() {
    QImage img(200, 180, QImage::Format_ARGB32);
    img.fill(Qt::darkCyan);
    return img;
}

// Without scaling and with the stage at the top left, stage coordinates equal output pixels, which
// is what the expected positions are worked out from. The manual clock moves only when a test
// advances it, so a time-out takes no real time.
plat::HostSettings manual() {
    plat::HostSettings s;
    s.scaleMode = plat::ScaleMode::NoScale;
    s.align = plat::StageAlign::TopLeft;
    s.manualClock = true;
    return s;
}

// One app with its host, fakes and sign-in client. The members are declared in the order they
// depend on each other: the fakes and the client are built on the host, and the app gets pointers
// to all of these. A test prepares the stores first, then calls start(), then answers requests.
struct Rig {
    plat::Host host{manual()};
    testing::FakeServices fakes{host};
    std::unique_ptr<fb::FacebookClient> facebook;
    std::shared_ptr<Mirello> app;

    // Sets up the stage before start() creates the app, so that the first layout already sees the
    // size and the processor architecture.
    explicit Rig(QSize size = {1024, 768}, const QString& arch = "x86") {
        host.trace().setEcho(false);
        host.stage().setCpuArchitecture(arch);
        host.stage().setInDesktopWindow(true);
        host.stage().setOutputSize(size);
        // The 20000 is the request time-out in milliseconds; the "time-out" row of
        // aStoredSessionThatFailsShowsTheButton advances the clock by just that much.
        facebook = std::make_unique<fb::FacebookClient>(host.scheduler(), host.scope(), *fakes.web, *fakes.localStore,
                                                         *fakes.encryptedStore, host.trace(),
                                                         fb::FacebookConfig{kGraph, kDialog, {}, 20000});
    }
    // Takes the app off the stage and lets go of it before the client, because the app was handed
    // a plain pointer to the client.
    ~Rig() {
        host.stage().top()->removeChildren();
        app.reset();
        facebook.reset();
    }
    // Writes the two halves of a session where the client looks for them: the token in the
    // encrypted store, the user's id in the local one. Has to come before start() for the app to
    // find them.
    void storeSession(const QString& uid = "1001") {
        fakes.encryptedStore->contents()[{fb::FacebookClient::kStore, fb::FacebookClient::kTokenKey}] = kToken;
        fakes.localStore->setValue(fb::FacebookClient::kStore, fb::FacebookClient::kUidKey, uid);
    }
    void start() { app = startMirelloApp({&host, fakes.webViews.get(), facebook.get(), kAppId}); }
    // Lets chains of follow-up work run out: what one round delivers may queue something for the
    // next. The five rounds move the clock 50 ms in all, far below the 20000 ms time-out, so
    // settling does not itself end a request.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            host.assets().deliverAll();
            host.scheduler().advance(10);
        }
    }
    // Answers the profile read and then the picture.
    bool answerProfile(const QByteArray& body) {
        settle();
        // The read also carries a "fields" query, but is answered here by its address without it.
        // A false from the fake is passed on, so the caller's QVERIFY fails at the spot instead of
        // in a later check.
        if (!fakes.web->respond(kGraph + "/me", 200, body)) return false;
        settle();
        return true;
    }
    bool deliverPicture(const QString& uid) {
        if (!fakes.webPictures->deliver(kGraph + "/" + uid + "/picture?type=large", face())) return false;
        settle();
        return true;
    }
    // Asks for the parent too, since a tapped button is taken off the app: a button that exists is
    // not yet one on show.
    bool buttonShown() const { return app->createCardButton && app->createCardButton->parent() == app.get(); }
    void tapButton() { app->createCardButton->dispatch(plat::PointerKind::Tap, plat::PointerEvent{}); }
    // The state the app sent the dialog, for a redirect to carry.
    QString state() const {
        // Looks at the first page the newest view was sent to, so it needs a tap on the button
        // before it. The state is made by the app, and a redirect has to bring the same one back.
        const QUrl sent = fakes.webViews->last()->loads.at(0);
        return QUrlQuery(sent).queryItemValue("state");
    }
    // The answer rides in the fragment, behind the "#", as in OAuth's implicit grant.
    QUrl redirect(const QString& fragment) const { return QUrl(kGraph + "/connect/login_success.html#" + fragment); }
};

}  // namespace

// Each test makes its own Rig, so no session, view or request carries over from one to the next.
class TestMirello : public QObject {
    Q_OBJECT
private slots:
    // The path of a returning user: stored session, profile read, picture, card. The sign-in is
    // bypassed altogether, so at the end there is neither a button nor a web view.
    void aStoredSessionShowsTheCardAndNeverTheButton() {
        Rig r;
        r.storeSession();
        r.start();
        QVERIFY(!r.buttonShown());
        QVERIFY(r.answerProfile(kFull));
        // The comma-separated field list is compared decoded, so how the address escapes the
        // commas does not matter. The token must not be part of the address; it travels in a
        // header, which the sign-in test checks.
        const plat::WebRequest& read = r.fakes.web->history().back();
        QCOMPARE(QUrlQuery(read.url).queryItemValue("fields", QUrl::FullyDecoded), fb::FacebookClient::kProfileFields);
        QVERIFY(!read.url.toString().contains(kToken));
        QVERIFY(!r.app->profileContainer);  // only once the picture is here
        QVERIFY(r.deliverPicture("1001"));
        QVERIFY(!r.app->createCardButton);
        QVERIFY(r.app->profileContainer);
        auto& card = *r.app->profileContainer;
        // The last child is drawn on top, so the card lies above the background.
        QCOMPARE(r.app->childAt(r.app->numChildren() - 1).get(), &card);
        QCOMPARE(card.userNameTxt->text(), QString("Ploy Srisuk"));
        QCOMPARE(card.emailTxt->text(), QString("ploy@example.org"));
        QCOMPARE(card.urlTxt->text(), QString("https://ploy.example"));
        QCOMPARE(card.statusInput->text(), QString("Off to the coast"));
        QCOMPARE(card.companyTxt->text(), QString("Blue Kite"));  // the first entry
        QCOMPARE(card.jobTxt->text(), QString("Designer"));
        QCOMPARE(card.profileImage->numChildren(), 1);
        QVERIFY(r.fakes.webViews->views.empty());
        QVERIFY(!r.host.trace().contains(kToken));
    }

    // What a profile lacks is expected as one of the card's kDrawn texts, the wording it carries
    // before any data is filled in. The rows cover a work entry without a position, no work key
    // and an empty work list.
    void partialProfilesKeepTheDrawnTexts_data() {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("job");
        QTest::newRow("employer, no position") << kEmployerOnly << "1002" << "Jonas Berg" << ProfileContainer::kDrawnEmail
                                               << "Fjord Labs" << ProfileContainer::kDrawnJob;
        QTest::newRow("no work") << kNoWork << "1003" << "Amara Okafor" << "amara@example.org"
                                 << ProfileContainer::kDrawnCompany << ProfileContainer::kDrawnJob;
        QTest::newRow("empty work") << kEmptyWork << "1004" << "Lee Min" << ProfileContainer::kDrawnEmail
                                    << ProfileContainer::kDrawnCompany << ProfileContainer::kDrawnJob;
    }
    void partialProfilesKeepTheDrawnTexts() {
        QFETCH(QByteArray, profile);
        QFETCH(QString, uid);
        Rig r;
        r.storeSession(uid);
        r.start();
        QVERIFY(r.answerProfile(profile));
        QVERIFY(r.deliverPicture(uid));
        QVERIFY(r.app->profileContainer);
        auto& card = *r.app->profileContainer;
        QTEST(card.userNameTxt->text(), "name");
        QTEST(card.emailTxt->text(), "email");
        QTEST(card.companyTxt->text(), "company");
        QTEST(card.jobTxt->text(), "job");
        // None of the three profiles has a website or a status, so these two are the same for each
        // row and need no column.
        QCOMPARE(card.urlTxt->text(), ProfileContainer::kDrawnUrl);
        QCOMPARE(card.statusInput->text(), ProfileContainer::kDrawnStatus);
        QCOMPARE(card.profileImage->numChildren(), 1);
        // Dividing by 1.5 is the two thirds of the spare width that the layout test below checks
        // at two sizes.
        QCOMPARE(card.x(), (1024 - card.width()) / 1.5);
    }

    // The profile arrives but its picture does not. The card waits for both, so it stays away; the
    // button stays away too, since the session itself was accepted.
    void aPictureThatFailsLeavesNoCard() {
        Rig r;
        r.storeSession();
        r.start();
        QVERIFY(r.answerProfile(kFull));
        QVERIFY(r.fakes.webPictures->fail(kGraph + "/1001/picture?type=large"));
        r.settle();
        QVERIFY(!r.app->profileContainer);
        QVERIFY(!r.buttonShown());
    }

    // A stored session the Graph service no longer takes, or that never
    // answers, is no session.
    void aStoredSessionThatFailsShowsTheButton_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("refused") << 0;
        QTest::newRow("time-out") << 1;
        QTest::newRow("another user's") << 2;
        QTest::newRow("not JSON") << 3;
    }
    void aStoredSessionThatFailsShowsTheButton() {
        QFETCH(int, how);
        Rig r;
        r.storeSession();
        r.start();
        r.settle();
        // Makes sure the profile read is under way before it is answered or left to run out;
        // otherwise the cases below would act on nothing.
        QCOMPARE(r.fakes.web->pending().size(), 1u);
        if (how == 0) r.fakes.web->respond(kGraph + "/me", 400, R"({"error":{"type":"OAuthException"}})");
        if (how == 1) r.host.scheduler().advance(20000);
        // A well-formed answer, but for user 1003 where 1001 is stored: the id has to match for
        // the session to count.
        if (how == 2) r.fakes.web->respond(kGraph + "/me", 200, kNoWork);
        if (how == 3) r.fakes.web->respond(kGraph + "/me", 200, "<html>");
        r.settle();
        QVERIFY(r.buttonShown());
        // The button alone is not enough: the client must have dropped the session as well, and no
        // request may be left waiting, not even after the time-out.
        QVERIFY(!r.facebook->getSession());
        QVERIFY(r.fakes.web->pending().empty());
    }

    // The whole first-time path: button, dialog, redirect, profile, picture, card, and then what
    // is kept for the next start.
    void theButtonOpensAFreshSignInAndAGrantLeadsToTheCard() {
        Rig r(QSize(1280, 800));
        r.start();
        r.settle();
        QVERIFY(r.buttonShown());
        // Keeps hold of this button, because the checks after the tap are about it and not about
        // whatever the app points to by then.
        auto button = r.app->createCardButton;
        QCOMPARE(button->x(), (1280 - button->width()) / 2);
        QCOMPARE(button->y(), (800 - button->height()) / 2);
        r.tapButton();
        QVERIFY(!button->parent());
        // With its handler gone, a second tap on the same button cannot open a second dialog.
        QVERIFY(!button->hasHandler(plat::PointerKind::Tap));
        QCOMPARE(r.fakes.webViews->views.size(), 1u);
        auto view = r.fakes.webViews->last();
        QVERIFY(view->focused);
        // The view leaves a margin of 8 on each side: 1280 - 16 = 1264 wide and 800 - 16 = 784
        // high.
        QCOMPARE(view->viewport(), QRectF(8, 8, 1264, 784));
        const QUrl sent = view->loads.at(0);
        QVERIFY(sent.toString().startsWith(kDialog + "?"));
        const QUrlQuery q(sent);
        QCOMPARE(q.queryItemValue("client_id"), kAppId);
        QCOMPARE(q.queryItemValue("scope", QUrl::FullyDecoded), QString("publish_stream,user_website,user_status,user_about_me"));
        QCOMPARE(q.queryItemValue("redirect_uri", QUrl::FullyDecoded), kGraph + "/connect/login_success.html");
        QCOMPARE(r.state().size(), 32);

        // The state is the one just sent, so this redirect counts as the answer to this sign-in.
        view->navigate(r.redirect("access_token=" + kToken + "&expires_in=5183999&state=" + r.state()));
        r.settle();
        QVERIFY(!view->isOpen());  // closed before the card comes
        QVERIFY(r.fakes.web->respond(kGraph + "/me", 200, kFull));
        r.settle();
        // The token from the redirect authorises the profile read as a Bearer header, the first
        // one in the request.
        QCOMPARE(r.fakes.web->history().back().headers.at(0).second, "Bearer " + kToken.toUtf8());
        QVERIFY(r.deliverPicture("1001"));
        QVERIFY(r.app->profileContainer);
        QCOMPARE(r.app->profileContainer->userNameTxt->text(), QString("Ploy Srisuk"));
        // Kept for the next start: the token only in the keyring.
        QCOMPARE(r.fakes.encryptedStore->contents().value({fb::FacebookClient::kStore, fb::FacebookClient::kTokenKey}), kToken);
        // The redirect did not name the user; the id 1001 comes from the profile that was read
        // with the new token.
        QCOMPARE(r.fakes.localStore->value(fb::FacebookClient::kStore, fb::FacebookClient::kUidKey), std::optional<QString>("1001"));
        // Goes through each key in the store rather than the known ones, so a token written under
        // some other name is found too.
        for (const QString& k : r.fakes.localStore->keys(fb::FacebookClient::kStore))
            QVERIFY(!r.fakes.localStore->value(fb::FacebookClient::kStore, k)->contains(kToken));
        QVERIFY(!r.host.trace().contains(kToken));
    }

    // Ways a sign-in ends without a session: each shows a new button, and a
    // second tap disposes of nothing still open and opens a fresh view.
    void aSignInWithoutASessionShowsANewButton_data() {
        QTest::addColumn<QString>("fragment");  // "%s" stands for the right state
        QTest::addColumn<bool>("profileRead");
        QTest::newRow("cancelled") << "error=access_denied&state=%s" << false;
        // This state has the right length, 32 characters, so it is refused for its value and not
        // for its shape.
        QTest::newRow("wrong state") << "access_token=EAAforged&state=0123456789abcdef0123456789abcdef" << false;
        QTest::newRow("no state") << "access_token=EAAforged" << false;
        // The one row whose redirect is accepted: the token is used for a profile read, and that
        // read then fails.
        QTest::newRow("profile fails") << "access_token=EAAx&state=%s" << true;
    }
    void aSignInWithoutASessionShowsANewButton() {
        QFETCH(QString, fragment);
        QFETCH(bool, profileRead);
        Rig r;
        r.start();
        r.settle();
        auto first = r.app->createCardButton;
        r.tapButton();
        auto view = r.fakes.webViews->last();
        // Fills in the state the app sent. The rows without "%s" go through unchanged and so keep
        // their wrong or absent state.
        view->navigate(r.redirect(QString(fragment).replace("%s", r.state())));
        r.settle();
        if (profileRead) {
            QVERIFY(r.fakes.web->respond(kGraph + "/me", 500, "{}"));
            r.settle();
        } else {
            // Nothing was requested, so a token that came without the right state was not even
            // tried.
            QVERIFY(r.fakes.web->pending().empty());
            QVERIFY(r.fakes.web->history().empty());
        }
        QVERIFY(!view->isOpen());
        QVERIFY(r.buttonShown());
        // It must be a new button, since the first one lost its handler when it was tapped.
        QVERIFY(r.app->createCardButton != first);
        QVERIFY(!r.app->profileContainer);
        // Matters most for "profile fails": a token is not stored until the profile read with it
        // has succeeded.
        QVERIFY(r.fakes.encryptedStore->contents().isEmpty());
        r.tapButton();
        // The list of views keeps the closed one, hence 2, while only the fresh one is open.
        QCOMPARE(r.fakes.webViews->views.size(), 2u);
        QCOMPARE(r.fakes.webViews->openCount(), 1);
    }

    // The way out of the dialog: its close button, or a page that does not
    // load, ends the sign-in without a session; a failing redirect page
    // does not (its address carries the answer).
    void leavingTheDialogShowsANewButton_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("dialog page not loaded") << "page fails";
        QTest::newRow("close button") << "close";
    }
    void leavingTheDialogShowsANewButton() {
        QFETCH(QString, how);
        Rig r;
        r.start();
        r.settle();
        auto first = r.app->createCardButton;
        r.tapButton();
        auto view = r.fakes.webViews->last();
        if (how == "page fails") {
            // Fails the very address the view was sent to, the dialog page, as a refused
            // connection would.
            view->failLoad(view->loads.at(0), "net::ERR_CONNECTION_REFUSED");
        } else {
            r.settle();
            view->pressClose();
        }
        r.settle();
        QVERIFY(!view->isOpen());
        QVERIFY(r.buttonShown());
        QVERIFY(r.app->createCardButton != first);
        // Without a redirect there is no token, hence nothing to read a profile with.
        QVERIFY(r.fakes.web->history().empty());
        r.tapButton();
        QCOMPARE(r.fakes.webViews->openCount(), 1);
    }

    void aRedirectPageThatDoesNotLoadStillSignsIn() {
        Rig r;
        r.start();
        r.settle();
        r.tapButton();
        auto view = r.fakes.webViews->last();
        // The page fails to load, yet its address holds both token and state. The app has to take
        // its answer from the address and not wait for the page.
        view->failLoad(r.redirect("access_token=EAAx&state=" + r.state()), "net::ERR_NAME_NOT_RESOLVED");
        r.settle();
        QVERIFY(r.fakes.web->respond(kGraph + "/me", 200, kFull));
        r.settle();
        QVERIFY(!r.buttonShown());
        // The session is stored once the profile is read; the picture has not been answered at
        // this point.
        QVERIFY(!r.fakes.encryptedStore->contents().isEmpty());
    }

    // A token at any address but the redirect is left alone: the sign-in
    // goes on and the real redirect still ends it.
    void aTokenAtAForeignAddressIsNotTaken_data() {
        // Each row carries the right state, so it is the address alone that makes the app leave
        // the token.
        QTest::addColumn<QString>("address");  // "%s": the right state
        QTest::newRow("other host") << "http://evil.example/connect/login_success.html#access_token=EAAx&state=%s";
        QTest::newRow("other path") << "http://127.0.0.1:8642/connect/elsewhere.html#access_token=EAAx&state=%s";
        QTest::newRow("other scheme") << "https://127.0.0.1:8642/connect/login_success.html#access_token=EAAx&state=%s";
        QTest::newRow("other port") << "http://127.0.0.1:9999/connect/login_success.html#access_token=EAAx&state=%s";
    }
    void aTokenAtAForeignAddressIsNotTaken() {
        QFETCH(QString, address);
        Rig r;
        r.start();
        r.settle();
        r.tapButton();
        auto view = r.fakes.webViews->last();
        const QUrl foreign(QString(address).replace("%s", r.state()));
        // Asks the client's own check first, then sends the view there, so that a failure shows
        // whether the check or its use is at fault.
        QVERIFY(!r.facebook->isOurRedirect(foreign));
        view->navigate(foreign);
        r.settle();
        QVERIFY(r.fakes.web->history().empty());
        QVERIFY(view->isOpen());
        // This token differs from the "EAAx" of the foreign address, so the Bearer header at the
        // end tells which of the two was used.
        view->navigate(r.redirect("access_token=" + kToken + "&state=" + r.state()));
        r.settle();
        QVERIFY(r.fakes.web->respond(kGraph + "/me", 200, kFull));
        r.settle();
        QCOMPARE(r.fakes.web->history().back().headers.at(0).second, "Bearer " + kToken.toUtf8());
    }

    void theCardSitsAtTwoThirdsAndTwoFifthsOfTheSpareRoom_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024x768") << QSize(1024, 768);
        QTest::newRow("1280x800") << QSize(1280, 800);
    }
    void theCardSitsAtTwoThirdsAndTwoFifthsOfTheSpareRoom() {
        QFETCH(QSize, size);
        Rig r;
        r.storeSession();
        r.start();
        QVERIFY(r.answerProfile(kFull));
        QVERIFY(r.deliverPicture("1001"));
        // The Rig starts at 1024x768, so in the 1280x800 row the card has to move from where it
        // was first placed.
        r.host.stage().setOutputSize(size);  // a resize lays out again
        r.settle();
        auto& card = *r.app->profileContainer;
        QCOMPARE(card.width(), ProfileContainer::kWidth);
        // The spare room is the stage size less the card's. With 300 to spare across and 200 down,
        // the card would sit at 200 and 80.
        QCOMPARE(card.x(), (size.width() - card.width()) * 2 / 3);
        QCOMPARE(card.y(), (size.height() - card.height()) * 2 / 5);
        // The background stretches to the new size, while the card keeps its width.
        QCOMPARE(r.app->background_mc->width(), double(size.width()));
        QCOMPARE(r.app->background_mc->height(), double(size.height()));
    }

    void fullScreenAtEveryLayoutOnArmOnly_data() {
        QTest::addColumn<QString>("arch");
        QTest::addColumn<bool>("full");
        QTest::newRow("ARM") << "ARM" << true;
        QTest::newRow("x86") << "x86" << false;
    }
    // On ARM the app goes to full screen at the start and again with each layout; on x86 it leaves
    // the display state alone. The low quality is set on both.
    void fullScreenAtEveryLayoutOnArmOnly() {
        QFETCH(QString, arch);
        QFETCH(bool, full);
        Rig r({1024, 768}, arch);
        const auto expected = full ? plat::DisplayState::FullScreen : plat::DisplayState::Normal;
        r.start();
        QCOMPARE(r.host.stage().displayState(), expected);
        QCOMPARE(r.host.stage().quality(), plat::Quality::Low);
        for (QSize s : {QSize(800, 600), QSize(1280, 800)}) {
            // Leaves full screen by hand before the resize, so that finding it again afterwards
            // can only be the work of the new layout.
            r.host.stage().setDisplayState(plat::DisplayState::Normal);
            r.host.stage().setOutputSize(s);
            r.settle();
            QCOMPARE(r.host.stage().displayState(), expected);
        }
    }
};

QTEST_MAIN(TestMirello)
#include "test_mirello.moc"
