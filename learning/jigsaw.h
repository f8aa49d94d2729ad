// The jigsaw.
#pragma once

#include "common.h"

namespace learning {

class Jigsaw {
public:
    explicit Jigsaw(LearningApp& root) : root(root) {}
    void declare();
    void scriptF1();
    void scriptF2();

private:
    LearningApp& root;
};

}  // namespace learning
