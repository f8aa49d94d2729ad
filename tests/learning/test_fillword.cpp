// The fill-word game: the tile row, letters by button and by key, winning and
// losing a word, the pause, ten words from long and short lists, the score
// page, Replay, broken lists and leaving while something is still to come.
#include "app.h"
#include "harness.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <set>

using learning::FillWordGame;
using plat::ContainerPtr;
using plat::LoaderPtr;

namespace {

// The tests play the game through a harness, by taps at stage coordinates, key codes and a clock
// they move themselves, then compare the game's state with what shows on the stage. Game builds an
// asset tree or takes the shipped one, starts the app and walks to the start page; play goes on to
// the word page, where letters are given. A finished word stays up until the clock has moved 2500
// ms, then the next word comes or, after the tenth, the score page.
const QString kList = "FillWord_Game/fillword.xml";

// QVERIFY returns only from this helper when it fails, so the calling test runs on with the
// failure recorded.
void writeList(const QString& root, const QByteArray& xml) {
    QFile f(root + "/" + kList);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(xml);
}

// An asset tree with the game's art and, unless `xml` is null, a list of our own.
std::unique_ptr<QTemporaryDir> treeWithList(const QByteArray& xml) {
    // The directory is deleted with its QTemporaryDir, so whoever holds the returned pointer keeps
    // the tree alive.
    auto dir = std::make_unique<QTemporaryDir>();
    const QString from = testing::assetDir();
    // Only files directly in these three folders are copied. The shipped word list lies one level
    // above the first two, so it never gets into the tree and a null list really is a missing
    // file.
    for (const QString sub : {"FillWord_Game/FillWordBG", "FillWord_Game/FillWordGallery", "Game_Menu/PIC_BUTTON"}) {
        QDir().mkpath(dir->filePath(sub));
        QDirIterator it(from + "/" + sub, QDir::Files);
        while (it.hasNext()) {
            it.next();
            QFile::copy(it.filePath(), dir->filePath(sub + "/" + it.fileName()));
        }
    }
    // isNull and not isEmpty: QByteArray() means no file at all, while an empty but non-null array
    // would be written as an empty file.
    if (!xml.isNull()) writeList(dir->path(), xml);
    return dir;
}

// Rows go in as they are, without escaping, so a test can also pass elements the game should not
// take for a row.
QByteArray listOf(const QStringList& rows) {
    QByteArray x = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<GALLERY>\n";
    for (const QString& r : rows) x += ("  " + r + "\n").toUtf8();
    return x + "</GALLERY>\n";
}

// The word is not escaped either, so it must hold no quote, ampersand or angle bracket. The tab
// between the attributes is legal XML white space.
QString row(const QString& word, int pic = 1) {
    return QString("<QUIZ Q=\"%1\"\tP=\"FillWord_Game/FillWordGallery/fpic_%2.png\" NAME=\"x\"/>").arg(word).arg(pic);
}

// The order of the members matters: they are released from the last to the first, so the app is
// let go before the harness whose host it was started with, and the directory goes last. The plain
// pointer g points into the app and is good only as long as the app lives.
struct Game {
    std::unique_ptr<QTemporaryDir> tree;
    std::unique_ptr<testing::Harness> h;
    std::shared_ptr<learning::LearningApp> app;
    FillWordGame* g = nullptr;

    // No list of our own: the shipped tree.
    Game() { init(testing::assetDir()); }
    // The tree is stored in the member before init uses its path; a local one would delete the
    // directory when the constructor returns.
    explicit Game(const QByteArray& xml) {
        tree = treeWithList(xml);
        init(tree->path());
    }
    void init(const QString& root) {
        h = std::make_unique<testing::Harness>(root);
        app = learning::startApp(h->host());
        g = &app->fillword;
        enter();
    }
    // The road a child takes: main menu, game menu, the game's start page.
    void enter() {
        // After Back the app is in the game menu already, so this step is only for a fresh start
        // or after Home.
        if (app->currentScene() == "Main_Menu") app->menus.gotoGAME_Page({});
        app->menus.gotoFILL_WORD_Page({});
        h->settle();
    }
    int frame() const { return app->currentFrameInScene(); }
    // The tap hits the play button only while the start page shows. Settling afterwards lets the
    // word list load before the test looks at the word.
    void play() {
        h->tap(723, 485);
        h->settle();
    }
    // The game takes the codes 65 to 90 only, so a small letter has to be sent as its capital: 'a'
    // goes out as 65.
    void key(QChar c) { h->keyUp(c.toUpper().unicode()); }
    // Takes small letters only, as 'a' is button 0 and 'z' is button 25.
    void button(QChar c) {
        auto b = g->letterButton(c.unicode() - 'a');
        h->tap(b->x(), b->y());
    }
    // Lower case by key, upper case by the letter's button.
    void give(const QString& input) {
        for (QChar c : input) c.isUpper() ? button(c.toLower()) : key(c);
    }
    // The tiles as a child sees them: "_" empty, " " at a space.
    QString shown() const {
        QString s;
        for (const auto& t : g->TileArray) {
            // A null entry in TileArray stands for a space, so the result has one character for
            // each character of the word: banana with only its a given reads "_a_a_a".
            if (!t) {
                s += ' ';
                continue;
            }
            auto blank = plat::as<plat::TextField>(plat::as<plat::Container>(t)->childByName("Blank"));
            s += blank->text().isEmpty() ? QString("_") : blank->text();
        }
        return s;
    }
    // A repeated letter is simply sent again, which costs nothing. For bee, the first e already
    // wins and the second falls into the pause. The word can't change under the loop, because the
    // next one comes only when the clock moves.
    void spellWord() {
        for (QChar c : g->CurrentWord)
            if (c != ' ') key(c);
    }
    // Six letters that are not in the word in play.
    void loseWord() {
        // The sixth wrong letter is the one that loses. For cat the keys are b, d, e, f, g and h.
        int wrong = 0;
        for (char c = 'a'; c <= 'z' && wrong < 6; ++c)
            if (!g->CurrentWord.contains(QChar(c))) {
                key(QChar(c));
                ++wrong;
            }
    }
    // Counts on the stage and not in TileArray, so tiles of an earlier word that were left behind
    // are counted too.
    int tilesOnRoot() const {
        int n = 0;
        for (const auto& c : app->children())
            if (c->isContainer() && plat::as<plat::Container>(c)->childByName("Blank")) ++n;
        return n;
    }
    bool allKeysShow() const {
        for (int i = 0; i < 26; ++i)
            if (!testing::shows(g->letterButton(i))) return false;
        return true;
    }
};

}  // namespace

class FillWordTest : public QObject {
    Q_OBJECT

private slots:
    // The trees made by treeWithList have no fonts in them, so a harness on the full tree has to
    // come first.
    void initTestCase() { testing::Harness fonts; }  // the bundled fonts, from the full tree

    void pagesBuildTheirBackgroundAndButtonsAndBackOrHomeLeaves_data() {
        QTest::addColumn<bool>("playPage");
        QTest::addColumn<bool>("home");
        QTest::newRow("start page, Back") << false << false;
        QTest::newRow("start page, Home") << false << true;
        QTest::newRow("play page, Back") << true << false;
        QTest::newRow("play page, Home") << true << true;
    }
    void pagesBuildTheirBackgroundAndButtonsAndBackOrHomeLeaves() {
        QFETCH(bool, playPage);
        QFETCH(bool, home);
        Game t(listOf({row("cat")}));
        if (playPage) t.play();
        QCOMPARE(t.frame(), playPage ? 2 : 1);
        const auto bg = playPage ? t.g->spell2_bg_Loader : t.g->spell1_bg_Loader;
        QCOMPARE(bg->request(), playPage ? QString("FillWord_Game/FillWordBG/fillWord_bg_F2.jpg")
                                         : QString("FillWord_Game/FillWordBG/fillWord_bg_F1.jpg"));
        QVERIFY(bg->loaded() && bg->x() == 0 && bg->y() == 0);

        // The array holds its own copies of the pointers. The old buttons can thus still be
        // examined after the page is left, and compared with the new ones once the start page is
        // built again.
        const struct {
            ContainerPtr holder;
            LoaderPtr loader;
            double x;
            QString path;
        } buttons[] = {
            {playPage ? t.g->Spelling_BACK_F2 : t.g->Spelling_BACK,
             playPage ? t.g->Spelling_BACK_F2_Loader : t.g->Spelling_BACK_Loader, 25,
             "Game_Menu/PIC_BUTTON/backGame_btn.png"},
            {playPage ? t.g->Spelling_HOME_F2 : t.g->Spelling_HOME,
             playPage ? t.g->Spelling_HOME_F2_Loader : t.g->Spelling_HOME_Loader, 155,
             "Game_Menu/PIC_BUTTON/homeGame_btn.png"},
        };
        for (const auto& b : buttons) {
            QVERIFY(testing::shows(b.holder) && b.holder->parent() == t.app.get());
            QCOMPARE(QPointF(b.holder->x(), b.holder->y()), QPointF(b.x, -70));
            QCOMPARE(b.loader->request(), b.path);
            QVERIFY(b.loader->loaded());
        }

        // Both tap points lie 60 to the right of the holder's x: 25 + 60 is 85 for Back, 155 + 60
        // is 215 for Home.
        t.h->tap(home ? 215 : 85, 60);
        QCOMPARE(t.app->currentScene(), home ? QString("Main_Menu") : QString("Game_Menu"));
        QCOMPARE(t.app->currentFrameInScene(), 1);
        for (const auto& b : buttons) QVERIFY(!testing::shows(b.holder) && !b.loader->loaded());
        QCOMPARE(t.tilesOnRoot(), 0);

        // Coming back builds the start page afresh.
        t.enter();
        QCOMPARE(t.frame(), 1);
        QVERIFY(testing::shows(t.g->Spelling_BACK) && testing::shows(t.g->Spelling_HOME));
        QVERIFY(t.g->Spelling_BACK != buttons[0].holder);
    }

    // In the input column a small letter is a key and a capital is a tap on the button. The bad
    // column has the wrong letters in the order given, each followed by a space, so the trailing
    // space counts.
    void lettersFillTilesWinAndLose_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("bad");
        QTest::addColumn<int>("defeats");
        QTest::addColumn<bool>("won");
        QTest::addColumn<bool>("lost");
        // Six letters fill eight tiles, as c and e each occur twice.
        QTest::newRow("two words: the space has no tile and needs no filling")
            << "ice cream" << "icream" << "ice cream" << "" << 0 << true << false;
        QTest::newRow("one letter fills all its tiles") << "banana" << "a" << "_a_a_a" << "" << 0 << false << false;
        QTest::newRow("a right letter again costs nothing") << "banana" << "aAa" << "_a_a_a" << "" << 0 << false << false;
        QTest::newRow("a wrong letter by key and button counts once") << "cat" << "xXx" << "___" << "x " << 1 << false << false;
        QTest::newRow("the fifth wrong letter does not lose")
            << "cat" << "caBdEfg" << "ca_" << "b d e f g " << 5 << false << false;
        QTest::newRow("the sixth loses with one tile left")
            << "cat" << "cabdefgh" << "ca_" << "b d e f g h " << 6 << false << true;
        // c and a are right, b, d, e, f and g are wrong, and t then fills the last tile: a win
        // doesn't wait for the pause, and five wrong letters don't prevent it.
        QTest::newRow("the last tile wins at once after five wrong")
            << "cat" << "cabdefgt" << "cat" << "b d e f g " << 5 << true << false;
        // The h is the sixth wrong letter. The t by key and the C by button come after it and fill
        // no tile, although both are in the word.
        QTest::newRow("nothing counts once the word is lost")
            << "cat" << "bdefghtC" << "___" << "b d e f g h " << 6 << false << true;
    }
    void lettersFillTilesWinAndLose() {
        QFETCH(QString, word);
        QFETCH(QString, input);
        Game t(listOf({row(word)}));
        t.play();
        QCOMPARE(t.frame(), 2);
        QCOMPARE(t.g->CurrentWord, word);

        // The row of n slots of 48 is centred on the stage, at y 550.
        const double x0 = 512 - word.size() / 2.0 * 48;
        QCOMPARE(int(t.g->TileArray.size()), int(word.size()));
        for (int i = 0; i < word.size(); ++i) {
            const auto& tile = t.g->TileArray[i];
            // A space keeps its slot in the row although it has no tile, so the letters after it
            // don't move up.
            QCOMPARE(tile == nullptr, word[i] == ' ');
            if (tile) {
                QCOMPARE(tile->x(), x0 + 48 * i);
                QCOMPARE(tile->y(), 550.0);
                QVERIFY(testing::shows(tile));
            }
        }

        t.give(input);
        QTEST(t.shown(), "shown");
        QTEST(t.g->BadLetters->text(), "bad");
        QTEST(t.g->DefeatCounter, "defeats");
        QTEST(t.g->Win, "won");
        QTEST(t.g->Lose, "lost");
        QCOMPARE(t.g->score, t.g->Win ? 1 : 0);
        QCOMPARE(testing::shows(t.g->MessageBoard), t.g->Win || t.g->Lose);
        if (t.g->Win || t.g->Lose) QCOMPARE(t.g->MessageBoard->currentFrame(), t.g->Win ? 1 : 2);
        // Only the tapped buttons went.
        for (int i = 0; i < 26; ++i)
            QCOMPARE(testing::shows(t.g->letterButton(i)), !input.contains(QChar('A' + i)));
    }

    void keysGiveLowerCaseLettersAndNothingElse() {
        // 64 and 91 are the neighbours of the accepted range, and 97 is the code of small a, which
        // gives nothing: the codes stand for keys, not for typed characters.
        for (auto [code, letter] : std::vector<std::pair<int, QString>>{
                 {65, "a"}, {90, "z"}, {64, ""}, {91, ""}, {97, ""}, {48, ""}, {32, ""}, {0x01000012, ""}})
            QCOMPARE(FillWordGame::ConvertToLetter(code), letter);

        Game t(listOf({row("zoo")}));
        t.play();
        // A key that gives no letter must not be taken for a wrong one, or it would cost the
        // player a try.
        for (int code : {48, 57, 32, 0x01000012, 0x01000013, 186, 91, 64}) t.h->keyUp(code);
        QCOMPARE(t.g->UsedCharacters, QStringList());
        QCOMPARE(t.g->BadLetters->text(), QString());
        t.h->keyUp('O', true);
        QCOMPARE(t.shown(), QString("_oo"));
        QVERIFY(t.allKeysShow());  // a key hides no button
    }

    void lettersDuringThePauseChangeNothingButTheButtonGoes() {
        Game t(listOf({row("cat")}));
        t.play();
        t.give("xcat");
        QVERIFY(t.g->Win);
        // A tap and a key for b, then a key and a tap for q, all after the win.
        t.give("BbqQ");
        QCOMPARE(t.shown(), QString("cat"));
        // Only the wrong x is listed: the right letters c, a and t don't go into UsedCharacters.
        QCOMPARE(t.g->UsedCharacters, QStringList{"x"});
        QCOMPARE(t.g->score, 1);
        QVERIFY(!testing::shows(t.g->letterButton(1)) && !testing::shows(t.g->letterButton(16)));

        // 2499 ms and then 1 more pin the pause at exactly 2500 ms.
        t.h->advance(2499);
        QVERIFY(t.g->Win);
        QCOMPARE(t.g->countQ, 0);
        t.h->advance(1);
        // The next word: fresh tiles, every button back, the sign and the wrong letters gone.
        QCOMPARE(t.g->countQ, 1);
        QVERIFY(!t.g->Win && !t.g->Lose);
        QCOMPARE(t.shown(), QString("___"));
        // Three and not six: the tiles of the finished word have left the stage. The list has one
        // row, so the same word comes up again.
        QCOMPARE(t.tilesOnRoot(), 3);
        QVERIFY(t.allKeysShow());
        QVERIFY(!testing::shows(t.g->MessageBoard));
        QCOMPARE(t.g->BadLetters->text(), QString());
        QCOMPARE(t.g->DefeatCounter, 0);
    }

    void tenWordsFromTheShippedListThenTheScore() {
        Game t;
        t.play();
        // This is the number of rows in the list, not the number of words in a game, which is ten.
        QCOMPARE(t.g->TOTAL_QUESTION, 20);
        QVERIFY(testing::shows(t.g->Spelling_BACK_F2) && testing::shows(t.g->Spelling_HOME_F2));
        for (int w = 0; w < 10; ++w) {
            QCOMPARE(t.frame(), 2);
            // selectQ keeps the row drawn for each word, in order. The same row number has to pick
            // both word and picture, or the clue would not match.
            const int r = t.g->selectQ.value(w);
            QCOMPARE(t.g->CurrentWord, t.g->Words[r]);
            QCOMPARE(t.g->spell_loadQPic->request(), t.g->Clues[r]);
            QVERIFY(t.g->spell_loadQPic->loaded());
            (w == 2 || w == 7) ? t.loseWord() : t.spellWord();
            // The pause is as long after a lost word as after a won one. Two of the ten words are
            // lost, which makes the score of 8 below.
            t.h->advance(2500);
        }
        QCOMPARE(t.frame(), 3);
        const auto rows = t.g->selectQ;
        QCOMPARE(rows.size(), 10);
        // A set drops duplicates, so a size of 10 shows that no row was drawn twice.
        QCOMPARE(int(std::set<int>(rows.begin(), rows.end()).size()), 10);
        QVERIFY(*std::max_element(rows.begin(), rows.end()) < 20);

        const struct {
            std::shared_ptr<plat::TextField> text;
            QString shows;
            double x;
            QRgb colour;
        } texts[] = {{t.g->player_spell_score, " 8", 360, 0xFF0000}, {t.g->max_spell_score, "/ 10", 500, 0x0033FF}};
        for (const auto& s : texts) {
            QVERIFY(testing::shows(s.text) && s.text->parent() == t.app.get());
            QCOMPARE(s.text->text(), s.shows);
            QCOMPARE(s.text->x(), s.x);
            QCOMPARE(s.text->y(), 300.0);
            QCOMPARE(s.text->boxWidth(), 200.0);
            QCOMPARE(s.text->format().size, 96.0);
            QVERIFY(s.text->format().font.isEmpty());
            // The mask takes off the alpha byte, which the expected colours leave out.
            QCOMPARE(s.text->format().color.rgb() & 0xFFFFFF, s.colour);
        }
        QVERIFY(!testing::shows(t.g->MessageBoard) && !testing::shows(t.g->BadLetters));
        QCOMPARE(t.tilesOnRoot(), 0);
        // No Back or Home on the score page, and the keyboard is quiet.
        QVERIFY(!t.g->Spelling_BACK_F2 && !t.g->Spelling_HOME_F2 && !t.g->Spelling_BACK && !t.g->Spelling_HOME);
        QVERIFY(!t.h->hitAt(85, 60) && !t.h->hitAt(215, 60));
        t.key('a');
        QCOMPARE(t.g->UsedCharacters, QStringList());
        QVERIFY(t.g->spell3_bg_Loader && t.g->spell3_bg_Loader->loaded());

        // Replay: back to the start page, the score texts gone.
        auto scoreText = t.g->player_spell_score;
        t.h->tap(550, 585);
        QCOMPARE(t.frame(), 1);
        QVERIFY(!scoreText->parent());
        QVERIFY(testing::shows(t.g->Spelling_BACK) && testing::shows(t.g->PlayButtonSpell));
        t.play();
        QCOMPARE(t.frame(), 2);
        QCOMPARE(t.g->countQ, 0);
        QCOMPARE(t.g->score, 0);
        // One entry, because the first word of the new game is drawn already and the ten rows of
        // the old game are gone.
        QCOMPARE(t.g->selectQ.size(), 1);
    }

    void aShortListRepeatsRowZeroAndReplayReadsTheListAgain() {
        Game t(listOf({row("ant", 1), row("bee", 2), row("cow", 3)}));
        t.play();
        for (int w = 0; w < 10; ++w) {
            t.spellWord();
            t.h->advance(2500);
        }
        QCOMPARE(t.frame(), 3);
        const auto rows = t.g->selectQ;
        // The order of the first three is left open by comparing them as a set. Each row is used
        // once before any repeats.
        QCOMPARE(std::set<int>(rows.begin(), rows.begin() + 3), (std::set<int>{0, 1, 2}));
        // Once the three rows are used up, the other seven words are all row 0, so a short list
        // still makes a game of ten.
        QCOMPARE(rows.mid(3), QList<int>(7, 0));
        QCOMPARE(t.g->max_spell_score->text(), QString("/ 10"));
        QCOMPARE(t.g->player_spell_score->text(), QString(" 10"));

        // The new list has a single, different word, so a game that kept the old rows in memory
        // would be noticed.
        writeList(t.tree->path(), listOf({row("owl", 4)}));
        t.h->tap(550, 585);
        t.play();
        QCOMPARE(t.g->Words, QStringList{"owl"});
        QCOMPARE(t.g->CurrentWord, QString("owl"));
    }

    // The first two lists can't be read at all; the last two are valid XML but yield no word. The
    // trace tells the two cases apart. A word made of blanks only counts as no word.
    void aBrokenListLeavesThePageWithoutAWord_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("trace");
        QTest::newRow("missing") << QByteArray() << "could not be read";
        QTest::newRow("not XML") << QByteArray("this is <not xml") << "could not be read";
        QTest::newRow("no rows") << listOf({"<OTHER Q=\"cat\"/>"}) << "no word to play";
        QTest::newRow("rows without a word")
            << listOf({"<QUIZ P=\"FillWord_Game/FillWordGallery/fpic_1.png\"/>",
                       "<QUIZ Q=\"  \" P=\"FillWord_Game/FillWordGallery/fpic_1.png\"/>"})
            << "no word to play";
    }
    void aBrokenListLeavesThePageWithoutAWord() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, trace);
        Game t(xml);
        t.play();
        QCOMPARE(t.frame(), 2);
        QVERIFY(t.h->traced(trace));
        // Background, Back and Home; no word, no keys to tap, the keyboard quiet.
        QVERIFY(t.g->spell2_bg_Loader->loaded());
        QVERIFY(testing::shows(t.g->Spelling_BACK_F2) && testing::shows(t.g->Spelling_HOME_F2));
        QCOMPARE(t.tilesOnRoot(), 0);
        for (int i = 0; i < 26; ++i) QVERIFY(!testing::shows(t.g->letterButton(i)));
        // Without a word there is nothing to guess, so the letter must not be recorded as a wrong
        // one.
        t.key('c');
        QCOMPARE(t.g->UsedCharacters, QStringList());
        QVERIFY(!testing::shows(t.g->MessageBoard));
        t.h->tap(85, 60);
        QCOMPARE(t.app->currentScene(), QString("Game_Menu"));
    }

    void aRowWithoutAWordIsLeftOutAndOneWithoutAPicturePlays() {
        Game t(listOf({"<QUIZ P=\"FillWord_Game/FillWordGallery/fpic_1.png\"/>", row("dog", 4), "<QUIZ Q=\"cat\"/>"}));
        t.play();
        QCOMPARE(t.g->Words, (QStringList{"dog", "cat"}));
        QCOMPARE(t.g->Clues, (QStringList{"FillWord_Game/FillWordGallery/fpic_4.png", ""}));
        QCOMPARE(t.g->TOTAL_QUESTION, 2);
        // The trace counts rows as they stand in the list, before any is left out: cat is row 2
        // there but entry 1 in Words.
        QVERIFY(t.h->traced("row 0") && t.h->traced("row 2"));
        // Both words come up in the first two, and each can be won; the one
        // without a picture leaves the picture holder empty.
        QStringList played;
        for (int w = 0; w < 2; ++w) {
            played << t.g->CurrentWord;
            QCOMPARE(t.g->spell_loadQPic->loaded(), t.g->CurrentWord == "dog");
            t.spellWord();
            QVERIFY(t.g->Win);
            t.h->advance(2500);
        }
        // The rows may come up in either order, so the words are sorted before they are compared.
        played.sort();
        QCOMPARE(played, (QStringList{"cat", "dog"}));
        QCOMPARE(t.g->score, 2);
    }

    void aPictureOutsideTheTreeIsRefusedAndTheWordStillPlays() {
        Game t(listOf({"<QUIZ Q=\"cat\" P=\"../../../../etc/hostname\"/>"}));
        t.play();
        QVERIFY(!t.g->spell_loadQPic->loaded());
        QVERIFY(!t.h->trace().isEmpty());
        t.spellWord();
        QVERIFY(t.g->Win);
    }

    // The two pauses end differently: after the first word the next one would come, after the
    // tenth the score page. Leaving has to stop both.
    void leavingStopsThePauseTheKeysAndALateList_data() {
        QTest::addColumn<bool>("home");
        QTest::addColumn<int>("wordsBefore");
        QTest::newRow("Back during the first pause") << false << 0;
        QTest::newRow("Home during the tenth pause") << true << 9;
    }
    void leavingStopsThePauseTheKeysAndALateList() {
        QFETCH(bool, home);
        QFETCH(int, wordsBefore);
        Game t(listOf({row("cat")}));
        t.play();
        for (int w = 0; w < wordsBefore; ++w) {
            t.spellWord();
            t.h->advance(2500);
        }
        t.spellWord();
        QVERIFY(t.g->Win);
        t.h->tap(home ? 215 : 85, 60);
        const QString target = home ? "Main_Menu" : "Game_Menu";
        QCOMPARE(t.app->currentScene(), target);
        QCOMPARE(t.tilesOnRoot(), 0);
        QVERIFY(!t.g->Spelling_BACK_F2 && !t.g->Spelling_HOME_F2);

        // Twice the length of the pause, so a call that was still pending would have been made by
        // now.
        t.h->advance(5000);
        QCOMPARE(t.app->currentScene(), target);
        QCOMPARE(t.app->currentFrameInScene(), 1);
        QVERIFY(!t.g->player_spell_score);
        // The end of the pause would have raised countQ by one; an unchanged count shows that it
        // never came.
        QCOMPARE(t.g->countQ, wordsBefore);
        t.key('x');
        QCOMPARE(t.g->UsedCharacters, QStringList());

        // Straight back in, with the list held up: the old game's late call
        // and a list that arrives after leaving do nothing.
        t.enter();
        t.h->setAutoSettle(false);
        t.play();
        t.h->tap(85, 60);
        QCOMPARE(t.app->currentScene(), QString("Game_Menu"));
        t.h->settle();
        QVERIFY(!t.g->gameStarted);
        QCOMPARE(t.tilesOnRoot(), 0);
    }

    // A word longer than the tiles across the stage leaves its row out, as a
    // row without a word is; a million letters leave the list refused.
    void oversizedWordsAreLeftOut() {
        // The stage is 1024 wide, twice the centre of 512. 21 tiles of 48 take 1008 and fit, while
        // 22 take 1056 and don't.
        Game g(listOf({row("cat"), row(QString(22, u'a')), row("dog", 2)}));
        g.play();
        QVERIFY(g.h->traced("row 1 of the list left out: a word of 22 letters, at most 21 fit"));
        QCOMPARE(g.g->Words, (QStringList{"cat", "dog"}));
        // Unlike the word of 22 letters, which costs only its own row, this one costs the whole
        // list: cat is lost as well and Words stays empty.
        Game million(listOf({row("cat"), row(QString(1000 * 1000, u'a'))}));
        million.play();
        QVERIFY(million.h->traced("longer than 4096 characters"));
        QVERIFY(million.g->Words.isEmpty());
    }
};

QTEST_MAIN(FillWordTest)
#include "test_fillword.moc"
