// The fill-word game: ten words, each a picture and a row of empty letter
// tiles that the child fills with the letter buttons or the keyboard. The
// sixth wrong letter loses the word; after a pause the next word comes, and
// after the tenth the score page.
//
// Scene "FillWord_Game": frame 1 start page, frame 2 play page, frame 3 score.
#pragma once

#include "common.h"

#include <array>

namespace learning {

class FillWordGame {
public:
    explicit FillWordGame(LearningApp& root) : root(root) {}
    void declare();
    void scriptF1();
    void scriptF2();
    void scriptF3();
    static void defineSymbols(plat::Host& host);

    // Start page
    void createBACKSpelling();
    void createHOMESpelling();
    void gotoBackSpell_GameMenu_Page(const PointerEvent& e);
    void gotoHomeSpell_GameMenu_Page(const PointerEvent& e);
    void ButtonAction1(const PointerEvent& e);

    // Play page
    void createBACKSpelling_F2();
    void createHOMESpelling_F2();
    void gotoBackSpell_F2_GameMenu_Page(const PointerEvent& e);
    void gotoHomeSpell_F2_GameMenu_Page(const PointerEvent& e);
    void processXML(const QByteArray& data);
    void Add_Letter_Listener();
    void SetUp();
    void NextWordSetUp();
    void ChooseAWord();
    void SplitIntoLetters();
    void Display();
    double MidPoint() const;
    void AddControls();

    void Click_A(const PointerEvent& e);
    void Click_B(const PointerEvent& e);
    void Click_C(const PointerEvent& e);
    void Click_D(const PointerEvent& e);
    void Click_E(const PointerEvent& e);
    void Click_F(const PointerEvent& e);
    void Click_G(const PointerEvent& e);
    void Click_H(const PointerEvent& e);
    void Click_I(const PointerEvent& e);
    void Click_J(const PointerEvent& e);
    void Click_K(const PointerEvent& e);
    void Click_L(const PointerEvent& e);
    void Click_M(const PointerEvent& e);
    void Click_N(const PointerEvent& e);
    void Click_O(const PointerEvent& e);
    void Click_P(const PointerEvent& e);
    void Click_Q(const PointerEvent& e);
    void Click_R(const PointerEvent& e);
    void Click_S(const PointerEvent& e);
    void Click_T(const PointerEvent& e);
    void Click_U(const PointerEvent& e);
    void Click_V(const PointerEvent& e);
    void Click_W(const PointerEvent& e);
    void Click_X(const PointerEvent& e);
    void Click_Y(const PointerEvent& e);
    void Click_Z(const PointerEvent& e);

    void keyUpListener(const plat::KeyEvent& e);
    static QString ConvertToLetter(int keyCode);
    void ProcessAnswer(const QString& letter);
    void CheckForWin();
    void CheckForDefeat();
    void DisplayWrongLetter();
    void my_delayedFunction();
    void RestartGame();
    void ShowLetter();
    void prepareSum();

    // Score page
    void hide_frame3();
    void show_frame3();
    void BttonReplay(const PointerEvent& e);

    // The letter button of a letter index (0 is "a"), or nullptr.
    std::shared_ptr<plat::Container> letterButton(int index) const;

    // ---- Objects placed on the frames ----
    ContainerPtr spell1_bg_mc, spell2_bg_mc, spell3_bg_mc;
    ContainerPtr PlayButtonSpell;
    ContainerPtr image_mc;
    ContainerPtr cha_btn_0, cha_btn_1, cha_btn_2, cha_btn_3, cha_btn_4, cha_btn_5, cha_btn_6, cha_btn_7, cha_btn_8,
        cha_btn_9, cha_btn_10, cha_btn_11, cha_btn_12, cha_btn_13, cha_btn_14, cha_btn_15, cha_btn_16, cha_btn_17,
        cha_btn_18, cha_btn_19, cha_btn_20, cha_btn_21, cha_btn_22, cha_btn_23, cha_btn_24, cha_btn_25;
    std::shared_ptr<plat::TextField> BadLetters;
    std::shared_ptr<plat::Clip> MessageBoard;
    ContainerPtr replay_btn_spell;

    // ---- Objects made by code ----
    ContainerPtr Spelling_BACK, Spelling_HOME, Spelling_BACK_F2, Spelling_HOME_F2;
    LoaderPtr Spelling_BACK_Loader, Spelling_HOME_Loader, Spelling_BACK_F2_Loader, Spelling_HOME_F2_Loader;
    QString Spelling_BACK_URL, Spelling_HOME_URL, Spelling_BACK_F2_URL, Spelling_HOME_F2_URL;
    LoaderPtr spell1_bg_Loader, spell2_bg_Loader, spell3_bg_Loader;
    LoaderPtr spell_loadQPic;
    std::shared_ptr<plat::TextField> player_spell_score, max_spell_score;

    // ---- Game state ----
    QStringList Words;
    QStringList Clues;
    int TOTAL_QUESTION = 0;
    int MAX_QUESTION = 10;
    QList<int> poolQ;
    QList<int> selectQ;
    int countQ = 0;
    int score = 0;
    QString CurrentWord;
    QStringList Letters;
    std::vector<ObjectPtr> TileArray;  // nullptr at a space
    QStringList UsedCharacters;
    int DefeatCounter = 0;
    bool Win = false;
    bool Lose = false;
    bool FirstPlayThrough = true;

    // True from the moment a usable list has started a game on this visit to
    // the play page.
    bool gameStarted = false;

private:
    void clickLetter(int index);
    void clearWord();
    void leavePlayPage();
    void takeAwayStartButtons();
    bool onPlayPage() const;

    LearningApp& root;
    // What a game on the play page waits for: the list, the keys and the
    // pause after a word. Opened on every entry to the play page, closed on
    // leaving it and once the score page comes (the keys go with it).
    plat::Scope playScope_;
};

}  // namespace learning
