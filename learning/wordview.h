// The word view over the vocabulary list: one word's animation and its
// spelled word over a full background, with Back and Home.
#pragma once

#include "common.h"

namespace learning {

// The twenty vocabulary words as the cards and the spelled words show them.
struct VocabWord {
    QString english;
    QString thai;
};
// Word n, 1 to 20 (an empty word outside that range).
const VocabWord& vocabWord(int n);

class WordView {
public:
    explicit WordView(LearningApp& root) : root(root) {}

    // One opening of the view and everything it made. Back and Home act on
    // exactly these objects.
    struct Opening {
        int N = 0;
        ObjectPtr animation;  // an instance of vocabNN
        ObjectPtr spelled;    // an instance of textNN
        ContainerPtr vocab_BG;
        LoaderPtr vocab_BG_Loader;
        QString vocab_BG_URL;
        ContainerPtr vocab_Back_btn;
        LoaderPtr vocab_Back_btn_Loader;
        QString vocab_Back_btn_URL;
        ContainerPtr vocab_Main_btn;
        LoaderPtr vocab_Main_btn_Loader;
        QString vocab_Main_btn_URL;
        // The opening's visit: closing it (Back, Home, or the scene left
        // under it) takes everything above away and drops the delayed show.
        plat::Scope scope;
        bool shown = false;
    };
    using OpeningPtr = std::shared_ptr<Opening>;

    // Opens the word view of word N over the list; returns at once, before
    // the two symbols are shown. Does nothing while a view is open.
    void loadAniVocab(int N);

    // The opening's steps.
    void createBGVocab(Opening& o);
    void createBackVocab(const OpeningPtr& o);
    void createMainVocab(const OpeningPtr& o);
    void showVocabMC(Opening& o);  // the delayed step: the two symbols on top
    void gotoBackVocab(Opening& o, const PointerEvent& e);
    void gotoMainVocab(Opening& o, const PointerEvent& e);
    void removeVocabMC(Opening& o);

    // The view now open (nullptr when none).
    OpeningPtr current() const { return open_; }
    // (A view whose scene was left under it counts as closed.)
    bool isOpen() const { return open_ && open_->scope.isOpen(); }
    // Closes the open view, if any, as its Back does.
    void closeOpenView();

    static constexpr int kDelayMs = 500;
    static void defineSymbols(plat::Host& host);

private:
    void closeView(Opening& o);
    void takeDown(Opening& o);

    LearningApp& root;
    OpeningPtr open_;
};

}  // namespace learning
