// The picture quiz: the question pool, the shuffle and the judging, the first
// tap, the feedback run, the clock, the summary, Replay and lists that are
// short, broken or late.
#include "app.h"
#include "harness.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <set>

using learning::PictureQuiz;

namespace {

const double kAreaX[3] = {32, 362, 692};

// An asset tree with the quiz's pictures and buttons and a list of our own.
std::unique_ptr<QTemporaryDir> treeWithList(const QByteArray& xml) {
    auto dir = std::make_unique<QTemporaryDir>();
    const QString from = testing::assetDir();
    for (const QString sub : {"Quiz_Game/QuizBG", "Quiz_Game/QuizGallery", "Game_Menu/PIC_BUTTON"}) {
        QDir().mkpath(dir->filePath(sub));
        QDirIterator it(from + "/" + sub, QDir::Files);
        while (it.hasNext()) {
            it.next();
            QFile::copy(it.filePath(), dir->filePath(sub + "/" + it.fileName()));
        }
    }
    QFile f(dir->filePath("Quiz_Game/quiz.xml"));
    f.open(QIODevice::WriteOnly);
    f.write(xml);
    return dir;
}

QByteArray listOf(const QStringList& rows) {
    QByteArray x = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<GALLERY>\n";
    for (const QString& r : rows) x += ("  " + r + "\n").toUtf8();
    return x + "</GALLERY>\n";
}

struct Quiz {
    std::unique_ptr<QTemporaryDir> tree;
    std::unique_ptr<testing::Harness> h;
    std::shared_ptr<learning::LearningApp> app;
    PictureQuiz* q = nullptr;

    explicit Quiz(const QByteArray& xml = {}, bool settle = true) {
        if (!xml.isEmpty()) tree = treeWithList(xml);
        h = tree ? std::make_unique<testing::Harness>(tree->path()) : std::make_unique<testing::Harness>();
        if (!settle) h->setAutoSettle(false);
        app = learning::startApp(h->host());
        q = &app->quiz;
        // The road a child takes: main menu, game menu, the quiz.
        app->menus.gotoGAME_Page({});
        app->menus.gotoQUESTION_Page({});
        if (settle) h->settle();
    }
    int frame() const { return app->currentFrameInScene(); }
    void start() { h->tap(512, 505); }
    void tapPosition(int p) { h->tap(kAreaX[p] + 150, 665); }
    int rightPosition() const {
        for (int p = 0; p < 3; ++p)
            if (q->QTemp[p] == q->tmp_Quiz) return p;
        return -1;
    }
    int wrongPosition() const {
        for (int p = 0; p < 3; ++p)
            if (q->QTemp[p] != q->tmp_Quiz) return p;
        return -1;
    }
    int areaFrame(int p) const { return (p == 0 ? q->c0_mc : p == 1 ? q->c1_mc : q->c2_mc)->currentFrame(); }
    int markerFrame(int p) const { return (p == 0 ? q->c0_mc1 : p == 1 ? q->c1_mc1 : q->c2_mc1)->currentFrame(); }
    void runFeedback() { h->frames(21); }
    // Answers every question right and lands on the summary.
    void playThrough() {
        while (frame() == 2) {
            tapPosition(rightPosition());
            runFeedback();
        }
        finish();
    }
    // After the last question the playhead plays on from frame 23 into 24.
    void finish() {
        if (frame() == 23) h->frames(1);
    }
};

}  // namespace

class QuizTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testing::Harness fonts; }  // the bundled fonts, from the full tree

    void aGameAsksRowsZeroToNineOnceAndSumsThemUp() {
        Quiz g;
        QVERIFY(g.q->listReady_ChoiceExam);
        QCOMPARE(g.q->question_ChoiceExam.size(), 20);  // every row is read
        g.start();
        QCOMPARE(g.frame(), 2);
        QVERIFY(!g.q->choice3_ChoiceExam_txt->text().isEmpty());
        g.h->settle();
        QVERIFY(testing::shows(g.q->qpic_mc) && g.q->loadQPic_ChoiceExam->loaded());
        g.playThrough();
        QCOMPARE(g.frame(), 24);
        QCOMPARE(g.app->isPlaying(), false);

        const auto asked = g.q->selectQ_ChoiceExam;
        QCOMPARE(std::set<int>(asked.begin(), asked.end()), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        QCOMPARE(g.q->score_txt->text(), QString("10"));
        QCOMPARE(g.q->total_txt->text(), QString("10"));
        QString expected;
        for (int row : asked) {
            const QString k = g.q->choice_ChoiceExam[row].split(',')[0];
            expected += QString("Quiz: %1    You Ans: %2    True Ans: %2\n").arg(row).arg(k);
        }
        QCOMPARE(g.q->summary_txt->text(), expected);
        QVERIFY(!testing::shows(g.q->qpic_mc));
        QCOMPARE(g.q->quiztimer_txt->text(), g.q->temptime_ChoiceExam);
    }

    // The shuffle shows each row's three words (never a trailing empty piece),
    // the right word lands at every position, and judging goes by the text of
    // the word tapped, while the record is the word's place in A.
    void wordsAreShuffledAndJudgedByTheirText() {
        const QStringList rows = {
            R"(<QUIZ Q="Quiz_Game/QuizGallery/fpic_1.png"	A="0,Cat,Dog,Bird,"	NAME="แมว"/>)",
            R"(<QUIZ  Q="Quiz_Game/QuizGallery/fpic_2.png" A="1,Sun,Sun,Moon" NAME="ดวงอาทิตย์"/>)",
            R"(<QUIZ Q="Quiz_Game/QuizGallery/fpic_3.png" A="2,Ant,Bee,Ice cream" NAME="ไอศกรีม"/>)",
            R"(<QUIZ Q="Quiz_Game/QuizGallery/fpic_4.png" A="7,Red,Blue,Pink" NAME="สี"/>)",
        };
        std::set<int> rightSeenAt;
        int asked = 0;
        for (int game = 0; game < 6; ++game) {
            Quiz g(listOf(rows));
            g.h->host().random().seed(100 + game);
            g.start();
            int tapCycle = game;
            while (g.frame() == 2) {
                const int row = g.q->selectQ_ChoiceExam.last();
                const QStringList a = g.q->choice_ChoiceExam[row].split(',');
                QStringList shown = g.q->QTemp;
                QCOMPARE(g.q->choice0_ChoiceExam_txt->text(), shown[0]);
                QCOMPARE(g.q->choice2_ChoiceExam_txt->text(), shown[2]);
                shown.sort();
                QStringList words = a.mid(1, 3);
                words.sort();
                QCOMPARE(shown, words);
                QCOMPARE(g.q->choice3_ChoiceExam_txt->text(), g.q->namePic_ChoiceExam[row]);

                if (row != 3) rightSeenAt.insert(g.rightPosition());
                const int p = tapCycle++ % 3;
                const QString word = g.q->QTemp[p];
                const bool right = row != 3 && word == a[a[0].toInt() + 1];
                const int before = g.q->score_ChoiceExam;
                g.tapPosition(p);
                QCOMPARE(g.q->score_ChoiceExam, before + (right ? 1 : 0));
                QCOMPARE(g.q->check_mc_ChoiceExam->currentFrame(), right ? 2 : 3);
                QCOMPARE(a[g.q->userAns_ChoiceExam.last() + 1], word);
                if (row == 1 && word == "Sun") QVERIFY(right);  // either Sun is the sun
                ++asked;
                g.runFeedback();
            }
            g.finish();
            QCOMPARE(g.frame(), 24);
            QCOMPARE(g.q->countQ_ChoiceExam, 4);
        }
        QCOMPARE(asked, 24);
        QCOMPARE(rightSeenAt, (std::set<int>{0, 1, 2}));
    }

    void onlyTheFirstTapCountsAndTheFeedbackPlaysThrough() {
        Quiz g;
        g.start();
        auto back = g.q->ChoiceExam_BACK_F2;
        QVERIFY(back && back->isOnStage());
        const int right = g.rightPosition(), wrong = g.wrongPosition();
        g.tapPosition(right);
        QCOMPARE(g.q->score_ChoiceExam, 1);
        QVERIFY(!back->isOnStage());  // no Back or Home during the feedback
        QVERIFY(g.app->isPlaying());
        QCOMPARE(g.markerFrame(right), 3);
        QCOMPARE(g.areaFrame(right), 2);  // green

        g.h->frames(5);
        QCOMPARE(g.frame(), 7);
        g.tapPosition(wrong);  // a second tap, during the feedback run
        QCOMPARE(g.q->score_ChoiceExam, 1);
        QCOMPARE(g.q->userAns_ChoiceExam.size(), 1);
        QCOMPARE(g.q->chk_num_btn, 2);
        QCOMPARE(g.q->selectAns_ChoiceExam, wrong);
        QCOMPARE(g.areaFrame(right), 1);   // the earlier one back at rest
        QCOMPARE(g.markerFrame(wrong), 3);
        QVERIFY(g.app->isPlaying());

        g.h->frames(15);
        QCOMPARE(g.frame(), 22);
        g.h->frames(1);  // frame 23 goes back to the question page
        QCOMPARE(g.frame(), 2);
        QVERIFY(!g.app->isPlaying());
        QCOMPARE(g.q->countQ_ChoiceExam, 2);
        QCOMPARE(g.q->chk_num_btn, 0);
        QCOMPARE(g.q->check_mc_ChoiceExam->currentFrame(), 1);
        QVERIFY(g.q->ChoiceExam_BACK_F2 && g.q->ChoiceExam_BACK_F2->isOnStage());
    }

    // Ticks of 100 ms from Start, through the feedback runs; the summary keeps
    // the last text and the clock stands still from then on.
    void theClockCountsTicksThroughTheFeedback() {
        Quiz g;
        g.h->advance(5000);  // time on the start page does not count
        g.start();
        QCOMPARE(g.q->temptime_ChoiceExam, QString());
        g.h->advance(59000);
        QCOMPARE(g.q->quiztimer_txt->text(), QString("00:59"));
        g.tapPosition(g.rightPosition());
        g.runFeedback();  // 840 ms
        QCOMPARE(g.q->timer_ChoiceExamCount, 59800);
        g.h->advance(200);
        QCOMPARE(g.q->timer_ChoiceExamCount, 60000);  // 600 ticks
        QCOMPARE(g.q->quiztimer_txt->text(), QString("01:00"));
        g.playThrough();
        QCOMPARE(g.frame(), 24);
        const auto count = g.q->timer_ChoiceExamCount;
        QCOMPARE(g.q->quiztimer_txt->text(), learning::toTimeCode(count));
        g.h->advance(5000);
        QCOMPARE(g.q->timer_ChoiceExamCount, count);
    }

    void replayStartsAFreshGameFromTheList() {
        Quiz g;
        g.start();
        g.h->advance(3000);
        g.playThrough();
        QVERIFY(g.q->score_ChoiceExam == 10 && g.q->timer_ChoiceExamCount > 0);
        g.h->setAutoSettle(false);
        g.h->tap(512, 706);  // Replay
        QCOMPARE(g.frame(), 1);
        QVERIFY(g.h->pendingLoads().contains("Quiz_Game/quiz.xml"));
        QVERIFY(!g.q->listReady_ChoiceExam);
        QCOMPARE(g.q->poolQ_ChoiceExam, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        QCOMPARE(g.q->score_ChoiceExam, 0);
        QCOMPARE(g.q->countQ_ChoiceExam, 0);
        QVERIFY(g.q->selectQ_ChoiceExam.isEmpty() && g.q->userAns_ChoiceExam.isEmpty());
        QCOMPARE(g.q->timer_ChoiceExamCount, 0);
        g.h->settle();
        g.h->setAutoSettle(true);
        g.start();
        QCOMPARE(g.frame(), 2);
        g.h->advance(1000);
        QCOMPARE(g.q->quiztimer_txt->text(), QString("00:01"));
        QCOMPARE(g.q->timer_ChoiceExamCount, 1000);
    }

    void backAndHomeLeaveAndStopTheClock() {
        {
            Quiz g;
            g.start();
            g.h->advance(1000);
            auto home = g.q->ChoiceExam_HOME_F2;
            g.h->tap(215, 60);  // Home
            QCOMPARE(g.app->currentScene(), QString("Main_Menu"));
            QVERIFY(!home->isOnStage());
            QVERIFY(!g.q->timer_ChoiceExam->running());
            QVERIFY(!g.q->qpic_mc && !g.q->quiztimer_txt);
        }
        {
            // Back on the start page, before the list has come in: the late
            // list changes nothing.
            Quiz g({}, false);
            auto back = g.q->ChoiceExam_BACK;
            for (const QString& path : g.h->pendingLoads())
                if (path != "Quiz_Game/quiz.xml") g.h->deliver(path);
            g.h->clock().deliverPosted();
            g.h->tap(85, 60);
            QCOMPARE(g.app->currentScene(), QString("Game_Menu"));
            QVERIFY(!back->isOnStage());
            g.h->settle();
            QVERIFY(!g.q->listReady_ChoiceExam);
            QVERIFY(g.q->question_ChoiceExam.isEmpty());
        }
    }

    // Lists that are late, unreadable or short, and rows that cannot be asked.
    void startWaitsForAUsableList() {
        {
            Quiz g({}, false);
            g.start();
            QCOMPARE(g.frame(), 1);  // the list is not in yet
            g.h->settle();
            QVERIFY(g.q->listReady_ChoiceExam);
            g.start();
            QCOMPARE(g.frame(), 2);
        }
        struct Case {
            const char* name;
            QByteArray xml;
            const char* traced;
        };
        const Case broken[] = {
            {"not XML", "\xEF\xBB\xBF<GALLERY><QUIZ Q=", "could not be read"},
            {"a DTD", "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"b\">]><GALLERY/>", "could not be read"},
            {"no rows", listOf({}), "no question to ask"},
            {"only short rows", listOf({R"(<QUIZ Q="a.png" A="0,Cat,Dog" NAME="x"/>)"}), "row 0 skipped"},
        };
        for (const auto& c : broken) {
            Quiz g(c.xml);
            QVERIFY2(!g.q->listReady_ChoiceExam, c.name);
            QVERIFY2(g.h->traced(c.traced), c.name);
            g.start();
            QVERIFY2(g.frame() == 1, c.name);
            g.h->tap(85, 60);  // Back still works
            QCOMPARE(g.app->currentScene(), QString("Game_Menu"));
        }
        {
            Quiz missing({}, false);
            missing.h->fail("Quiz_Game/quiz.xml");
            missing.h->settle();
            QVERIFY(missing.h->traced("could not be read"));
            missing.start();
            QCOMPARE(missing.frame(), 1);
        }
    }

    void aShortListAsksTheRowsItHas() {
        Quiz g(listOf({
            R"(<QUIZ Q="Quiz_Game/QuizGallery/fpic_1.png" A="0,Cat,Dog,Bird" NAME="แมว"/>)",
            R"(<QUIZ Q="Quiz_Game/QuizGallery/fpic_2.png" A="1,Sun" NAME="ดวงอาทิตย์"/>)",
            R"(<QUIZ Q="../../etc/passwd" A="2,Ant,Bee,Fish" NAME="ปลา"/>)",
            R"(<QUIZ Q="Quiz_Game/QuizGallery/fpic_4.png" A="0,Red,,Pink" NAME="สี"/>)",
        }));
        QVERIFY(g.h->traced("holds 4 rows"));
        QVERIFY(g.h->traced("row 1 skipped"));
        QVERIFY(g.h->traced("row 3 skipped"));
        QCOMPARE(g.q->poolQ_ChoiceExam, (QList<int>{0, 2}));
        g.start();
        int sawOutside = 0;
        while (g.frame() == 2) {
            if (g.q->selectQ_ChoiceExam.last() == 2) {
                // A path out of the tree is refused like a missing picture.
                QVERIFY(!g.q->loadQPic_ChoiceExam->loaded());
                ++sawOutside;
            }
            g.tapPosition(g.rightPosition());
            g.runFeedback();
        }
        g.finish();
        QCOMPARE(sawOutside, 1);
        QCOMPARE(g.frame(), 24);
        QCOMPARE(g.q->total_txt->text(), QString("2"));
        QCOMPARE(g.q->summary_txt->text().count('\n'), 2);
    }

    // Replaying the game's random draws: each question takes entry
    // floor(r x size) of the pool, then each position in turn takes word
    // floor(r x size) of those not yet placed; the record is that word's
    // place in A.
    void aGameReplaysFromItsRandomDraws() {
        Quiz g;
        g.h->host().random().seed(4242);
        std::vector<double> draws;
        for (int i = 0; i < 40; ++i) draws.push_back(g.h->host().random().next());
        g.h->host().random().seed(4242);
        size_t next = 0;
        QList<int> pool = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        g.start();
        for (int question = 0; question < 10; ++question) {
            QCOMPARE(g.frame(), 2);
            const int row = pool.takeAt(int(draws[next++] * pool.size()));
            QCOMPARE(g.q->selectQ_ChoiceExam.last(), row);
            QCOMPARE(g.q->loadQPic_ChoiceExam->request(), g.q->question_ChoiceExam[row]);
            const QStringList a = g.q->choice_ChoiceExam[row].split(',');
            QList<int> left = {1, 2, 3}, placed;
            for (int p = 0; p < 3; ++p) {
                placed.append(left.takeAt(int(draws[next++] * left.size())));
                QCOMPARE(g.q->QTemp[p], a[placed[p]]);
            }
            const int p = question % 3;
            g.tapPosition(p);
            QCOMPARE(g.q->userAns_ChoiceExam.last(), placed[p] - 1);
            g.runFeedback();
        }
        g.finish();
        QCOMPARE(g.frame(), 24);
    }

    // The question picture sits in qpic_mc at (-190, -150), scale 1.2;
    // qpic_mc stays hidden until a picture arrives, and a question whose
    // picture never comes can still be answered.
    void aMissingQuestionPictureLeavesTheQuestionPlayable() {
        Quiz g({}, false);
        g.h->settle();
        g.h->setAutoSettle(false);
        g.start();
        const auto loader = g.q->loadQPic_ChoiceExam;
        QCOMPARE(loader->parent(), g.q->qpic_mc.get());
        QCOMPARE(loader->x(), -190.0);
        QCOMPARE(loader->y(), -150.0);
        QCOMPARE(loader->scaleX(), 1.2);
        QVERIFY(g.h->fail(loader->request()));
        g.h->settle();
        QVERIFY(!testing::shows(g.q->qpic_mc));
        g.tapPosition(g.rightPosition());
        QCOMPARE(g.q->score_ChoiceExam, 1);
        g.h->setAutoSettle(true);
        g.runFeedback();
        QCOMPARE(g.frame(), 2);
        g.h->settle();
        QVERIFY(testing::shows(g.q->qpic_mc) && loader->loaded());
    }
    // Budgets: a choice longer than its box can show leaves its row out; a
    // list or an attribute too large to be ours is refused, quickly.
    void oversizedRowsAndListsAreLeftOut() {
        Quiz g(listOf({
            R"(<QUIZ Q="Quiz_Game/QuizGallery/fpic_1.png" A="0,Cat,Dog,Bird" NAME="x"/>)",
            QString(R"(<QUIZ Q="Quiz_Game/QuizGallery/fpic_2.png" A="1,Sun,%1,Moon" NAME="x"/>)").arg(QString(65, u'w')),
            R"(<QUIZ Q="Quiz_Game/QuizGallery/fpic_3.png" A="2,Ant,Bee,Fish" NAME="x"/>)",
        }));
        QVERIFY(g.h->traced("row 1 skipped: a word of 65 letters, at most 64 fit"));
        QCOMPARE(g.q->poolQ_ChoiceExam, (QList<int>{0, 2}));

        const QString choice16MB(16 * 1024 * 1024, u'c');
        Quiz huge(listOf({QString(R"(<QUIZ Q="Quiz_Game/QuizGallery/fpic_1.png" A="0,%1,Dog,Bird" NAME="x"/>)").arg(choice16MB)}));
        QVERIFY(huge.h->traced("file too large"));
        QVERIFY(!huge.q->listReady_ChoiceExam);

        Quiz name(listOf({QString(R"(<QUIZ Q="Quiz_Game/QuizGallery/fpic_1.png" A="0,Cat,Dog,Bird" NAME="%1"/>)").arg(QString(1024 * 1024, u'n'))}));
        QVERIFY(name.h->traced("attribute NAME longer than 4096 characters"));
        QVERIFY(!name.q->listReady_ChoiceExam);
    }
};

QTEST_MAIN(QuizTest)
#include "test_quiz.moc"
