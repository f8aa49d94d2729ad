// The main menu and game menu: the app's two hubs, built of picture buttons
// (and, on the main menu, the waving owl `MainVocab`) on every entry and taken
// apart by the handler that leaves them.
#pragma once

#include "common.h"

namespace learning {

class Menus {
public:
    explicit Menus(LearningApp& root) : root(root) {}

    // Frame scripts: frame 1 of "Main_Menu" and frame 1 of "Game_Menu".
    void mainMenuScript();
    void gameMenuScript();

    // Library symbol: MainVocab, the main menu's mascot.
    static void defineSymbols(plat::Host& host);

    // ---- main menu ----------------------------------------------------------
    void createBGMainMenu();
    void createWORDMainMenu();
    void createGAMEMainMenu();
    void createPAINTMainMenu();
    void createMascotMainMenu();

    void gotoWORD_Page(const PointerEvent& e);
    void gotoGAME_Page(const PointerEvent& e);
    void gotoPAINT_Page(const PointerEvent& e);
    void removeAllMainChild();

    ContainerPtr MainMenu_BG;
    LoaderPtr MainMenu_Loader;
    QString MainMenu_URL;
    ContainerPtr MainMenu_WORD;
    LoaderPtr MainMenu_WORD_Loader;
    QString MainMenu_WORD_URL;
    ContainerPtr MainMenu_GAME;
    LoaderPtr MainMenu_GAME_Loader;
    QString MainMenu_GAME_URL;
    ContainerPtr MainMenu_PAINT;
    LoaderPtr MainMenu_PAINT_Loader;
    QString MainMenu_PAINT_URL;
    // The mascot of the last visit (a MainVocab clip).
    std::shared_ptr<plat::Clip> MainMenu_MASCOT;

    // ---- game menu ----------------------------------------------------------
    void createBGGameMenu();
    void createMATCHINGGameMenu();
    void createFILL_WORDGameMenu();
    void createQUESTIONGameMenu();
    void createJIGSAWGameMenu();
    void createBACKGameMenu();

    void gotoMATCHING_Page(const PointerEvent& e);
    void gotoFILL_WORD_Page(const PointerEvent& e);
    void gotoQUESTION_Page(const PointerEvent& e);
    void gotoJIGSAW_Page(const PointerEvent& e);
    void gotoBackGameMenu_Page(const PointerEvent& e);
    void removeAllGameChild();

    ContainerPtr GameMenu_BG;
    LoaderPtr GameMenu_Loader;
    QString GameMenu_URL;
    ContainerPtr GameMenu_MATCHING;
    LoaderPtr GameMenu_MATCHING_Loader;
    QString GameMenu_MATCHING_URL;
    ContainerPtr GameMenu_FILL_WORD;
    LoaderPtr GameMenu_FILL_WORD_Loader;
    QString GameMenu_FILL_WORD_URL;
    ContainerPtr GameMenu_QUESTION;
    LoaderPtr GameMenu_QUESTION_Loader;
    QString GameMenu_QUESTION_URL;
    ContainerPtr GameMenu_JIGSAW;
    LoaderPtr GameMenu_JIGSAW_Loader;
    QString GameMenu_JIGSAW_URL;
    ContainerPtr GameMenu_BACK;
    LoaderPtr GameMenu_BACK_Loader;
    QString GameMenu_BACK_URL;

    // The mascot's animation: frames in one loop, and where its waves fall.
    static constexpr int kMascotFrames = 150;

private:
    // Jumps to a game menu target, then empties the game menu.
    void leaveGameMenu(const QString& scene);

    LearningApp& root;
};

}  // namespace learning
