/*
 * Assembles the learning app: it registers the library symbols, lays out one timeline of scenes,
 * and ties a screen object's method to each frame that has work to do. startApp runs the steps in
 * the order they depend on each other: symbols first, since placed objects are made from them,
 * then the root, then the stage, then the first frame. From there the timeline calls the frame
 * scripts, and the screens reach the host and the other scenes through the root.
 */
#include "app.h"

namespace learning {

// host_ is declared after the screens and so is set after them; a screen's constructor may keep
// the reference to the root but must not call host() on it.
LearningApp::LearningApp(plat::Host& host)
    : menus(*this), vocab(*this), wordView(*this), paint(*this), matching(*this), fillword(*this), quiz(*this),
      jigsaw(*this), host_(host) {
    addScene(scenes::kMainMenu, 1);
    addScene(scenes::kVocabMenu, 1);
    addScene(scenes::kGameMenu, 1);
    addScene(scenes::kPaintMenu, 1);
    addScene(scenes::kMatchingGame, 1);
    addScene(scenes::kFillWordGame, 3);
    addScene(scenes::kQuestionGame, 24);
    addScene(scenes::kJigsawGame, 2);

    // The objects placed on the frames (the authored art of each screen).
    vocab.declare();
    paint.declare();
    matching.declare();
    fillword.declare();
    quiz.declare();
    jigsaw.declare();

    // The fifteen frame scripts, by scene and frame.
    using namespace scenes;
    setScript(kMainMenu, 1, [this] { menus.mainMenuScript(); });
    setScript(kVocabMenu, 1, [this] { vocab.script(); });
    setScript(kGameMenu, 1, [this] { menus.gameMenuScript(); });
    setScript(kPaintMenu, 1, [this] { paint.script(); });
    setScript(kMatchingGame, 1, [this] { matching.script(); });
    setScript(kFillWordGame, 1, [this] { fillword.scriptF1(); });
    setScript(kFillWordGame, 2, [this] { fillword.scriptF2(); });
    setScript(kFillWordGame, 3, [this] { fillword.scriptF3(); });
    setScript(kQuestionGame, 1, [this] { quiz.scriptF1(); });
    setScript(kQuestionGame, 2, [this] { quiz.scriptF2(); });
    setScript(kQuestionGame, 3, [this] { quiz.scriptF3(); });
    // Frames 4 to 22 of this scene have no script of their own.
    setScript(kQuestionGame, 23, [this] { quiz.scriptF23(); });
    setScript(kQuestionGame, 24, [this] { quiz.scriptF24(); });
    setScript(kJigsawGame, 1, [this] { jigsaw.scriptF1(); });
    setScript(kJigsawGame, 2, [this] { jigsaw.scriptF2(); });
}

void defineLibrary(plat::Host& host) {
    // TimeBoard stands for the entire library: once it is defined the rest is too, so a second
    // call for the same host does nothing.
    if (host.symbols().has(QStringLiteral("TimeBoard"))) return;
    defineCommonSymbols(host.symbols());
    Menus::defineSymbols(host);
    VocabList::defineSymbols(host);
    WordView::defineSymbols(host);
    FillWordGame::defineSymbols(host);
}

plat::HostSettings appSettings(const QString& assetRoot) {
    plat::HostSettings s;
    s.designSize = QSize(1024, 768);
    s.scaleMode = plat::ScaleMode::ShowAll;
    s.align = plat::StageAlign::Center;
    s.frameRate = 25;
    s.defaultFonts = {QStringLiteral("Andika"), QStringLiteral("Loma")};  // English first, then the Thai fallback
    s.displayFont = kDisplayFont;
    s.albumName = QStringLiteral("Colouring Book");
    s.assetRoot = assetRoot;
    return s;
}

std::shared_ptr<LearningApp> startApp(plat::Host& host) {
    defineLibrary(host);
    auto app = std::make_shared<LearningApp>(host);
    host.stage().top()->addChild(app);
    app->begin();
    return app;
}

}  // namespace learning
