// The jigsaw: a choice of five pictures, and the nine-piece puzzle of the
// chosen one laid over the choice, with a clock that counts up; a completion
// page with the time taken.
#pragma once

#include "common.h"

#include <array>
#include <memory>
#include <vector>

namespace learning {

// Gathers the numbered handlers of the puzzle into a few shared routines: picture clicks go to
// executJigsaw(), the loadThumbe calls to loadPieces(), drags to dragPiece() and drops to
// endDrag(). Pictures are numbered 1 to 5 and pieces 1 to 9, while the arrays count from 0, so
// number k belongs to index k - 1.
class Jigsaw {
public:
    // Binds the root and nothing more. The placed objects and loaders start out null, so they
    // can't be used straight after construction.
    explicit Jigsaw(LearningApp& root) : root(root) {}
    void declare();

    // ---- Frame 1: the picture choice ------------------------------------
    void scriptF1();
    void createJigsawBgMain();
    void LoadImageJigsaw();
    void addEventJigsawButton();
    // The number passed on is all that tells the five clicks apart; the event itself is dropped.
    // It must stay within 1 to 5, the range of the picture choice.
    void picShow01_Jigsaw_click(const PointerEvent&) { executJigsaw(1); }
    void picShow02_Jigsaw_click(const PointerEvent&) { executJigsaw(2); }
    void picShow03_Jigsaw_click(const PointerEvent&) { executJigsaw(3); }
    void picShow04_Jigsaw_click(const PointerEvent&) { executJigsaw(4); }
    void picShow05_Jigsaw_click(const PointerEvent&) { executJigsaw(5); }
    void EnterFrameJigsaw();
    void gotoBackJigsaw_GameMenu(const PointerEvent&);
    void gotoHomeJigsaw_GameMenu(const PointerEvent&);

    // ---- The puzzle ------------------------------------------------------
    void executJigsaw(int numJigsawButton);
    void createBGJigsaw();
    void createImageFullJigsaw();
    void createMainJigsaw();
    void createBackJigsaw();
    void createPlayJigsaw();
    void createNewJigsaw();
    void gotoMainJigsaw(const PointerEvent&);
    void gotoBackJigsaw(const PointerEvent&);
    void gotoPlayJigsaw(const PointerEvent&);
    void gotoNewJigsaw(const PointerEvent&);

    // Same numbering as the picture clicks: the argument names the picture whose nine pieces are
    // loaded, not a piece.
    void loadThumbeJigsaw01() { loadPieces(1); }
    void loadThumbeJigsaw02() { loadPieces(2); }
    void loadThumbeJigsaw03() { loadPieces(3); }
    void loadThumbeJigsaw04() { loadPieces(4); }
    void loadThumbeJigsaw05() { loadPieces(5); }
    void loadAllJigsaw(const ContainerPtr& p1, const ContainerPtr& p2, const ContainerPtr& p3, const ContainerPtr& p4,
                       const ContainerPtr& p5, const ContainerPtr& p6, const ContainerPtr& p7, const ContainerPtr& p8,
                       const ContainerPtr& p9, int numJigsaw);
    void setScaleThumbJigsaw();
    void keepPositionJigsaw();
    void showJigsaw();
    void removeJigsaw();
    void showThumbJigsaw();

    void CountDownTimeJigsaw();
    void timerHandler_Jigsaw();
    QString toTimeCode_Jigsaw(qint64 ms) const { return toTimeCode(ms); }
    void InTime_Jigsaw(const QString& text);

    void CheckJigsawWin();

    // A drag passes its piece number along with the event, since the shared dragPiece() has no
    // other way to know which handler was called.
    void jigsawRan_1_Drag(const PointerEvent& e) { dragPiece(1, e); }
    void jigsawRan_2_Drag(const PointerEvent& e) { dragPiece(2, e); }
    void jigsawRan_3_Drag(const PointerEvent& e) { dragPiece(3, e); }
    void jigsawRan_4_Drag(const PointerEvent& e) { dragPiece(4, e); }
    void jigsawRan_5_Drag(const PointerEvent& e) { dragPiece(5, e); }
    void jigsawRan_6_Drag(const PointerEvent& e) { dragPiece(6, e); }
    void jigsawRan_7_Drag(const PointerEvent& e) { dragPiece(7, e); }
    void jigsawRan_8_Drag(const PointerEvent& e) { dragPiece(8, e); }
    void jigsawRan_9_Drag(const PointerEvent& e) { dragPiece(9, e); }
    // A drop passes neither number nor event, so endDrag() has to work from state that the drag
    // left in this object. That makes the nine drops interchangeable.
    void jigsawRan_1_Drop(const PointerEvent&) { endDrag(); }
    void jigsawRan_2_Drop(const PointerEvent&) { endDrag(); }
    void jigsawRan_3_Drop(const PointerEvent&) { endDrag(); }
    void jigsawRan_4_Drop(const PointerEvent&) { endDrag(); }
    void jigsawRan_5_Drop(const PointerEvent&) { endDrag(); }
    void jigsawRan_6_Drop(const PointerEvent&) { endDrag(); }
    void jigsawRan_7_Drop(const PointerEvent&) { endDrag(); }
    void jigsawRan_8_Drop(const PointerEvent&) { endDrag(); }
    void jigsawRan_9_Drop(const PointerEvent&) { endDrag(); }

    // ---- Frame 2: the completion page -------------------------------------
    void scriptF2();
    void setFontStyle_Jigsaw();
    void loadComleate_Page();
    void goto_Start_newJigsaw(const PointerEvent&);

    // ---- Layout -------------------------------------------------------------
    static constexpr std::array<double, 9> kCellX{499.1, 700, 900.95, 499.1, 700, 900.95, 499.1, 700, 900.95};
    // Snap points run row by row: piece 5 is index 4, at (700, 400). Rows lie 151 apart for a cell
    // height of 150, columns about 200.9 apart for a width of 200, which leaves gaps of 1 and
    // about 0.9.
    static constexpr std::array<double, 9> kCellY{249, 249, 249, 400, 400, 400, 551, 551, 551};
    // The slots use the same row order as the cells, so index 5 is the third column of the second
    // row, at (330.2, 522.95).
    static constexpr std::array<double, 9> kSlotX{85, 207.6, 330.2, 85, 207.6, 330.2, 85, 207.6, 330.2};
    static constexpr std::array<double, 9> kSlotY{428.45, 428.45, 428.45, 522.95, 522.95, 522.95,
                                                  617.45, 617.45, 617.45};
    // With slots 122.6 apart across and 94.5 down, pieces of this size leave 7.6 and 8.3 units
    // between neighbours. A larger tray size has to stay under those steps or the pieces overlap.
    static constexpr double kTrayW = 115, kTrayH = 86.2;
    static constexpr double kBoardScale = 1.35;
    // A cell's rectangle around its snap point, and a piece's marker around
    // the piece's origin (in the piece's own units). The cells leave a small
    // gap between them; a snapped marker lies well inside its one cell.
    static constexpr double kCellW = 200, kCellH = 150;
    // At kBoardScale the marker covers 54 x 40.5. Centred in a 200 x 150 cell it keeps 73 units
    // free at the sides and 54.75 above and below, so it can't touch two cells once snapped.
    // Changing the scale or the cell size changes that margin.
    static constexpr double kMarkerW = 40, kMarkerH = 30;

    static QString wholePicture(int n);
    static QString pieceFile(int n, int k);

    // The piece k (1..9), its cell, its marker and its home point.
    ContainerPtr piece(int k) const;
    ContainerPtr cell(int k) const;
    ObjectPtr marker(int k) const;
    // Returned by reference, so a caller can store a new home coordinate as well as read it. There
    // is no home point for a number outside 1 to 9.
    double& homeX(int k);
    double& homeY(int k);
    bool puzzleUp() const { return puzzleUp_; }
    // Pieces count from 1, so the starting value 0 stands for no piece.
    int draggingPiece() const { return dragging_; }

    // ---- Fields -------------------------------------------------------------
    int JigsawClick = 0;
    // Both lists hold shared pointers: a piece left in one of them stays alive even after it has
    // gone from the display.
    std::vector<ContainerPtr> thumbJigsaw;
    std::vector<ContainerPtr> thumbArrayJigsaw;
    double post_Jigsaw01_x = 0, post_Jigsaw01_y = 0;
    double post_Jigsaw02_x = 0, post_Jigsaw02_y = 0;
    double post_Jigsaw03_x = 0, post_Jigsaw03_y = 0;
    double post_Jigsaw04_x = 0, post_Jigsaw04_y = 0;
    double post_Jigsaw05_x = 0, post_Jigsaw05_y = 0;
    double post_Jigsaw06_x = 0, post_Jigsaw06_y = 0;
    double post_Jigsaw07_x = 0, post_Jigsaw07_y = 0;
    double post_Jigsaw08_x = 0, post_Jigsaw08_y = 0;
    double post_Jigsaw09_x = 0, post_Jigsaw09_y = 0;
    // Owned here alone, so putting a new timer in this field destroys the one before it.
    std::unique_ptr<plat::IntervalTimer> timerJigsaw;
    std::shared_ptr<plat::TextField> timerJigsaw_txt;
    ObjectPtr jigsaw_time_board;
    QString TimeString_Jigsaw;
    plat::DisplayFont myFont_Jigsaw;
    plat::TextFormat myFormat_Jigsaw, myFormat_Jigsaw2;
    std::shared_ptr<plat::TextField> showTimeJigsaw_txt;

    // Placed on frame 1
    ContainerPtr bgMain_Jigsaw;
    ContainerPtr picShow01_Jigsaw, picShow02_Jigsaw, picShow03_Jigsaw, picShow04_Jigsaw, picShow05_Jigsaw;
    ContainerPtr backJigsaw_btn, homeJigsaw_btn;
    ContainerPtr okTarg1, okTarg2, okTarg3, okTarg4, okTarg5, okTarg6, okTarg7, okTarg8, okTarg9;
    ContainerPtr jigsawRan_1, jigsawRan_2, jigsawRan_3, jigsawRan_4, jigsawRan_5, jigsawRan_6, jigsawRan_7,
        jigsawRan_8, jigsawRan_9;
    // Placed on frame 2
    ContainerPtr complete_jigsaw_page;
    ContainerPtr showTime_Jigsaw;

    // The puzzle's picture buttons
    ContainerPtr Jigsaw_BG;
    LoaderPtr LoadBgJigsaw;
    QString urlBG_Jigsaw;
    ContainerPtr JigsawImageFull;
    LoaderPtr LoaderImageJigsaw;
    QString urlImage_Jigsaw;
    ContainerPtr Jigsaw_Main_btn;
    LoaderPtr LoadMainJigsaw;
    QString urlMAIN_Jigsaw;
    ContainerPtr Jigsaw_Back_btn;
    LoaderPtr LoadBackJigsaw;
    QString urlBACK_Jigsaw;
    ContainerPtr Jigsaw_Play_btn;
    LoaderPtr LoadPlayJigsaw;
    QString urlPLAY_Jigsaw;
    ContainerPtr Jigsaw_New_btn;
    LoaderPtr LoadNewJigsaw;
    QString urlNEW_Jigsaw;

    // Backgrounds and the restart picture
    LoaderPtr JigsawGame_BG_Loader;
    QString JigsawGame_BG_URL;
    LoaderPtr JigsawGame_Compleate_Loader;
    QString JigsawGame_Compleate_URL;
    LoaderPtr JigsawGame_Compleatebtn_Loader;
    QString JigsawGame_Compleatebtn_URL;

private:
    void loadPieces(int n);
    void sizeForTray(int k);
    void dragPiece(int k, const PointerEvent& e);
    void endDrag();
    void dropPiece(int k);
    void stopClock();
    void takeDownPuzzlePictures();
    void takeDownPuzzle(bool showChoice);

    // A reference can't be bound again: the app has to outlive this object, and a Jigsaw can't be
    // assigned to another.
    LearningApp& root;
    bool puzzleUp_ = false;
    int dragging_ = 0;
    qint64 clockMs_ = 0;
    // Open from construction on, unlike piecesScope_, which is default-constructed here.
    plat::Scope clockScope_ = plat::Scope::open();
    plat::Scope piecesScope_;  // the pieces code holds on the root
    // The empty braces start the loaders as null and the onBoard_ flags as false, so the first use
    // needs no separate clearing.
    std::array<LoaderPtr, 9> pieceLoaders_{};
    std::array<LoaderPtr, 5> thumbLoaders_{};
    std::array<bool, 9> onBoard_{};
};

}  // namespace learning
