// The learning app's root object: one timeline of 34 frames in eight scenes,
// holding every screen's state and handlers.
#pragma once

#include "common.h"
#include "fillword.h"
#include "jigsaw.h"
#include "matching.h"
#include "menus.h"
#include "paint.h"
#include "quiz.h"
#include "vocab.h"
#include "wordview.h"

namespace learning {

class LearningApp : public plat::Timeline {
public:
    LearningApp();

    // The screens. Each holds its fields and handlers under their own names.
    Menus menus;
    VocabList vocab;
    WordView wordView;
    ColouringBook paint;
    MatchingGame matching;
    FillWordGame fillword;
    PictureQuiz quiz;
    Jigsaw jigsaw;
};

// Library symbols of the whole app (call once before making the root).
void defineLibrary();

// What the runtime does at start-up: makes the root object, puts it on the
// stage and enters its first frame.
std::shared_ptr<LearningApp> startApp(plat::Stage& stage);

}  // namespace learning
