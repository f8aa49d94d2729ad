// The word view over the vocabulary list.
#pragma once

#include "common.h"

namespace learning {

class WordView {
public:
    explicit WordView(LearningApp& root) : root(root) {}
    void loadAniVocab(int N);
    static void defineSymbols();

private:
    LearningApp& root;
};

}  // namespace learning
