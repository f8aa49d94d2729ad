// The vocabulary list: twenty cards in a tall container that scrolls behind
// a fixed window, with a scroll bar, two arrows and Back.
#pragma once

#include "common.h"

#include <array>

namespace learning {

class VocabList {
public:
    explicit VocabList(LearningApp& root) : root(root) {}
    void declare();
    void script();
    static void defineSymbols(plat::Host& host);

    // Placed on the frame (empty while the scene is not shown).
    ContainerPtr allCard;
    ContainerPtr bg_vocab;
    ContainerPtr markVocab;
    std::shared_ptr<plat::Clip> scrallVocab_page;  // an instance of Myscrollber_2
    ContainerPtr up_mc;
    ContainerPtr down_mc;
    ContainerPtr backVocabMain_btn;

    // Screen state.
    std::vector<ContainerPtr> thumbVocab;  // word_1 .. word_20
    std::vector<LoaderPtr> thumbVocab_Loader;
    LoaderPtr LoadBg_Main_Vocab;
    QString urlBg_Main_Vocab;
    double startVocab_Scrall = 0;
    double displayLength_vocab = 0;
    double clickDelay_Vocab = 0;
    double moveStep_Vocab = 0;

    // Operations.
    void LoadImageVocab();
    void addEventToButton();
    void moveContent_Vocab(double p);
    void moveOneStep_Vocab(double s);
    void onStartDrag_Vocab(const PointerEvent& e);
    void onDrag_Vocab(const PointerEvent& e);
    void onStopDrag_Vocab(const PointerEvent& e);
    void onChangeStep(const PointerEvent& e);
    void onStartDelayVocab(const PointerEvent& e);
    void onDelaying_Vocab();
    void onRemoveDelay_Vocab(const PointerEvent& e);
    void goBackMainVocab(const PointerEvent& e);

    // The scroll position, read back from the bar (position = frame - 1).
    int position() const;

    // Where the list's window sits on the root (its inner area).
    static QRectF windowArea();

private:
    double pressedPosition(const PointerEvent& e) const;

    LearningApp& root;
    plat::Scope dragScope_;    // the stage move listener while the bar is held
    plat::Scope repeatScope_;  // the per-frame step while an arrow is held
};

}  // namespace learning
