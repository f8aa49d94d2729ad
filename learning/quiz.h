// The picture quiz.
#pragma once

#include "common.h"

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

private:
    LearningApp& root;
};

}  // namespace learning
