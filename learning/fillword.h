// The fill-word game.
#pragma once

#include "common.h"

namespace learning {

class FillWordGame {
public:
    explicit FillWordGame(LearningApp& root) : root(root) {}
    void declare();
    void scriptF1();
    void scriptF2();
    void scriptF3();
    static void defineSymbols();

private:
    LearningApp& root;
};

}  // namespace learning
