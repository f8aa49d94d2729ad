// The picture quiz: ten questions, each a picture with its Thai name and three
// English words to choose from; a running clock and a summary page.
//
// Scene "Question_Game": frame 1 start page, frame 2 question page, frames 3
// to 23 the feedback run after the first tap, frame 24 the summary.
#pragma once

#include "common.h"

#include <array>
#include <memory>

namespace learning {

class PictureQuiz {
public:
    explicit PictureQuiz(LearningApp& root) : root(root) {}
    void declare();
    void scriptF1();
    void scriptF2();
    void scriptF3();
    void scriptF23();
    void scriptF24();

    // Start page
    void createBACKChoiceExam();
    void createHOMEChoiceExam();
    void gotoBackChoice_GameMenu_Page(const PointerEvent& e);
    void gotoHomeChoice_GameMenu_Page(const PointerEvent& e);
    void processXML_ChoiceExam(const QByteArray& data);
    void gotoNextFrame_ChoiceExam(const PointerEvent& e);

    // Clock
    void timerTickHandler_ChoiceExam();
    QString toTimeCode_ChoiceExam(qint64 ms) const;
    void Intime_ChoiceExam(const QString& text);

    // Question page
    void loader_complete_ChoiceExam();
    void createBACKChoiceExam_F2();
    void createHOMEChoiceExam_F2();
    void gotoBackChoice_F2_GameMenu_Page(const PointerEvent& e);
    void gotoHomeChoice_F2_GameMenu_Page(const PointerEvent& e);
    void onClickAnswer_ChoiceExam(const PointerEvent& e);
    void onCheckAnswer_ChoiceExam2(int position);

    // Summary page
    void restartExam(const PointerEvent& e);

    // True once a list with at least one usable question among the first ten
    // rows has arrived on this visit to the start page: Start waits for it.
    bool listReady_ChoiceExam = false;

    // ---- Objects placed on the frames ----
    ContainerPtr BG_ChoiceExam1, BG_ChoiceExam2, BG_ChoiceExam3;
    ContainerPtr start_btn_ChoiceExam;
    ContainerPtr qpic_mc;
    std::shared_ptr<plat::TextField> choice0_ChoiceExam_txt, choice1_ChoiceExam_txt, choice2_ChoiceExam_txt;
    std::shared_ptr<plat::TextField> choice3_ChoiceExam_txt;
    std::shared_ptr<plat::Clip> c0_mc, c1_mc, c2_mc;
    std::shared_ptr<plat::Clip> c0_mc1, c1_mc1, c2_mc1;
    std::shared_ptr<plat::Clip> check_mc_ChoiceExam;
    ObjectPtr question_time_board;
    std::shared_ptr<plat::TextField> quiztimer_txt;
    std::shared_ptr<plat::TextField> score_txt, total_txt, summary_txt;
    ContainerPtr replay_btn_ChoiceExam;
    // The feedback run's stars (frames 3 to 23), shown for a right answer.
    ContainerPtr stars_ChoiceExam;

    // ---- Objects made by code ----
    ContainerPtr ChoiceExam_BACK, ChoiceExam_HOME, ChoiceExam_BACK_F2, ChoiceExam_HOME_F2;
    LoaderPtr ChoiceExam_BACK_Loader, ChoiceExam_HOME_Loader, ChoiceExam_BACK_F2_Loader, ChoiceExam_HOME_F2_Loader;
    QString ChoiceExam_BACK_URL, ChoiceExam_HOME_URL, ChoiceExam_BACK_F2_URL, ChoiceExam_HOME_F2_URL;
    LoaderPtr BG_ChoiceExam1_Loader, BG_ChoiceExam2_Loader, BG_ChoiceExam3_Loader;

    // ---- Game state ----
    int TOTAL_QUESTION_ChoiceExam = 10;
    QStringList question_ChoiceExam, choice_ChoiceExam, namePic_ChoiceExam;
    QList<int> poolQ_ChoiceExam;
    QList<int> selectQ_ChoiceExam;
    int countQ_ChoiceExam = 0;
    int score_ChoiceExam = 0;
    QList<int> userAns_ChoiceExam;
    int selectAns_ChoiceExam = -1;
    int chk_num_btn = 0;
    QStringList tmp_ary_ChoiceExam;
    int correctAns_ChoiceExam = -1;  // k of the row; -1 when it names no word
    QString tmp_Quiz;
    QStringList QTemp;
    QList<int> QChoice;
    std::unique_ptr<plat::IntervalTimer> timer_ChoiceExam;
    qint64 timer_ChoiceExamCount = 0;
    QString temptime_ChoiceExam;
    LoaderPtr loadQPic_ChoiceExam;

    // For each screen position, the index from 0 (in the order of A) of the
    // word it shows.
    std::array<int, 3> wordAt_ChoiceExam{{0, 1, 2}};

private:
    std::shared_ptr<plat::Clip> area(int position) const;
    std::shared_ptr<plat::Clip> marker(int position) const;
    std::shared_ptr<plat::TextField> choiceText(int position) const;
    void colourWords();
    void stopClock();
    void startFeedback(bool right);
    void animateFeedback();
    bool onQuestionPage() const;

    LearningApp& root;
    plat::Scope feedbackScope_ = plat::Scope::open();
    // One game, from its start page on: a question picture of an earlier
    // game that arrives late has no effect.
    plat::Scope gameScope_;
    bool lastRight_ = false;
    QList<bool> rightAns_;  // per question asked: was its first tap right
    ContainerPtr summaryMarks_;
};

}  // namespace learning
