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
    explicit LearningApp(plat::Host& host);
    plat::Host& host() const { return host_; }

    // The screens. Each holds its fields and handlers under their own names.
    Menus menus;
    VocabList vocab;
    WordView wordView;
    ColouringBook paint;
    MatchingGame matching;
    FillWordGame fillword;
    PictureQuiz quiz;
    Jigsaw jigsaw;

private:
    plat::Host& host_;
};

// Library symbols of the whole app (once per host, before making the root).
void defineLibrary(plat::Host& host);

// The learning app's settings of the host.
plat::HostSettings appSettings(const QString& assetRoot);

// What the runtime does at start-up: makes the root object, puts it on the
// host's stage and enters its first frame.
std::shared_ptr<LearningApp> startApp(plat::Host& host);

}  // namespace learning
