// The matching (memory) game.
#pragma once

#include "common.h"

namespace learning {

class MatchingGame {
public:
    explicit MatchingGame(LearningApp& root) : root(root) {}
    void declare();
    void script();

private:
    LearningApp& root;
};

}  // namespace learning
