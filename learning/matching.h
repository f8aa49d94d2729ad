// The matching (memory) game: twelve cards in six pairs, a six-second look at
// every face, then two cards a turn against a three-minute clock.
#pragma once

#include "common.h"

#include <array>
#include <memory>
#include <vector>

namespace learning {

class MatchingGame {
public:
    explicit MatchingGame(LearningApp& root) : root(root) {}
    void declare();
    void script();

    // Card n of the layout is mc[n-1] ("mc1" … "mc12"), holding its face
    // holder mcFront[n-1] ("mcFront1" …) and, above it, its back mcBack[n-1]
    // ("mcBack1" …).
    static constexpr int kCards = 12;
    static constexpr int kPairs = 6;
    std::array<ContainerPtr, kCards> mc{};
    std::array<ContainerPtr, kCards> mcFront{};
    std::array<ContainerPtr, kCards> mcBack{};

    // The other objects placed on the frame.
    ContainerPtr bg_Matching;
    ContainerPtr StartGamePage;
    ContainerPtr startGame_btn;
    ContainerPtr RestartGamePage;
    ContainerPtr restartGame_btn;
    std::shared_ptr<plat::TextField> showCardMatching_txt;
    ContainerPtr readyMatching;
    ContainerPtr Board_TimeScore;
    ContainerPtr txt_Time_ScoreMatching;

    // Back and Home of the three pages.
    ContainerPtr MatchingGame_START_BACKbtn;
    LoaderPtr MatchingGame_START_BACKbtn_Loader;
    QString MatchingGame_START_BACKbtn_URL;
    ContainerPtr MatchingGame_START_HOMEbtn;
    LoaderPtr MatchingGame_START_HOMEbtn_Loader;
    QString MatchingGame_START_HOMEbtn_URL;
    ContainerPtr MatchingGame_InTimeCount_BACKbtn;
    LoaderPtr MatchingGame_InTimeCount_BACKbtn_Loader;
    QString MatchingGame_InTimeCount_BACKbtn_URL;
    ContainerPtr MatchingGame_InTimeCount_HOMEbtn;
    LoaderPtr MatchingGame_InTimeCount_HOMEbtn_Loader;
    QString MatchingGame_InTimeCount_HOMEbtn_URL;
    ContainerPtr MatchingGame_InGame_BACKbtn;
    LoaderPtr MatchingGame_InGame_BACKbtn_Loader;
    QString MatchingGame_InGame_BACKbtn_URL;
    ContainerPtr MatchingGame_InGame_HOMEbtn;
    LoaderPtr MatchingGame_InGame_HOMEbtn_Loader;
    QString MatchingGame_InGame_HOMEbtn_URL;

    // The four texts of a game, in the display font.
    plat::DisplayFont myFont_Matching;
    plat::TextFormat myFormat_Matching;
    plat::TextFormat myFormat_ShowMatching;
    std::shared_ptr<plat::TextField> timerMatching_txt;
    std::shared_ptr<plat::TextField> scroceMatching;
    std::shared_ptr<plat::TextField> showTimeMatching_txt;
    std::shared_ptr<plat::TextField> showScoreMatching_txt;

    // Game state.
    std::vector<ContainerPtr> thumbMatching1;  // first card's face of pairs 0..5
    std::vector<ContainerPtr> thumbMatching2;  // second card's face of pairs 0..5
    std::vector<ContainerPtr> backCards;       // the twelve backs in card order
    std::vector<ContainerPtr> thumbMathGame;   // the twelve cards in card order
    std::vector<int> numPicName;               // picture numbers not drawn yet
    std::vector<int> numPicRandom;             // picture number of pairs 0..5
    bool clicked1Time = false;
    int indexNum2 = 0;
    int indexNum = 0;
    int checkFinish = 0;
    int scrollTrueMatching = 0;
    int scrollFalseMatching = 0;
    int sumScrollMatching = 0;
    QString ShowTextScrollMatching;
    qint32 timeDefault = 180000;
    std::unique_ptr<plat::IntervalTimer> showCardDisappear;
    std::unique_ptr<plat::IntervalTimer> timerMatching;
    plat::Ms timeShowCardMatching = 5000;
    qint32 timerCountMatching = 0;

    // The deal.
    void RandomPicName();
    void LoadImagePicName();
    void RandomPicPosition();

    // Pages and turns.
    void startGame(const PointerEvent& e);
    void showCardMatching();
    void toTimeShowCarsMatching();
    void CountDownTimeMatching();
    void setFontStyle_Matching();
    void toTimeCodeMatching();
    void IntimeMatching();
    void openCard(const PointerEvent& e);
    void disappearTime();
    void giveBack();
    void OutOfTime();
    void restartGame(const PointerEvent& e);

    // Back and Home.
    void create_MatchingGame_START_BACKbtn();
    void create_MatchingGame_START_HOMEbtn();
    void create_MatchingGame_InTimeCount_BACKbtn();
    void create_MatchingGame_InTimeCount_HOMEbtn();
    void create_MatchingGame_InGame_BACKbtn();
    void create_MatchingGame_InGame_HOMEbtn();
    void gotoBack_Matching_StartPage(const PointerEvent& e);
    void gotoHome_Matching_StartPage(const PointerEvent& e);
    void gotoBack_Matching_InTimeCount(const PointerEvent& e);
    void gotoHome_Matching_InTimeCount(const PointerEvent& e);
    void gotoBack_Matching_InGame(const PointerEvent& e);
    void gotoHome_Matching_InGame(const PointerEvent& e);

    // Whether a hit or miss delay is waiting to end.
    bool turnDelayPending() const;

private:
    void playStart();
    void attachCardTaps(bool on);
    void stopClocks();
    void leaveGame(const QString& scene);
    void takeAwayVisit();
    void removeGameTexts();
    void setResultText(const std::shared_ptr<plat::TextField>& field, const QString& text);
    void retireButton(ContainerPtr& holder, LoaderPtr& loader);
    void loadPanel(const ContainerPtr& panel, const QString& path, double x, double y);

    LearningApp& root;
    plat::Scope gameScope_ = plat::Scope::open();  // closed by Restart and on leaving
    // The hit or miss delay of the last turn, inside the game's scope: open
    // while it waits.
    plat::Scope turnScope_ = [] {
        plat::Scope s = plat::Scope::open();
        s.close();
        return s;
    }();
};

}  // namespace learning
