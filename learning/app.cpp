#include "app.h"

namespace learning {

LearningApp::LearningApp(plat::Host& host)
    : menus(*this), vocab(*this), wordView(*this), paint(*this), matching(*this), fillword(*this), quiz(*this),
      jigsaw(*this), host_(host) {
    addScene(QStringLiteral("Main_Menu"), 1);
    addScene(QStringLiteral("Vocab_Menu"), 1);
    addScene(QStringLiteral("Game_Menu"), 1);
    addScene(QStringLiteral("Paint_Menu"), 1);
    addScene(QStringLiteral("Matching_Game"), 1);
    addScene(QStringLiteral("FillWord_Game"), 3);
    addScene(QStringLiteral("Question_Game"), 24);
    addScene(QStringLiteral("Jigsaw_Game"), 2);

    // The objects placed on the frames (the authored art of each screen).
    vocab.declare();
    paint.declare();
    matching.declare();
    fillword.declare();
    quiz.declare();
    jigsaw.declare();

    // The fifteen frame scripts, by position.
    setScript(1, [this] { menus.mainMenuScript(); });
    setScript(2, [this] { vocab.script(); });
    setScript(3, [this] { menus.gameMenuScript(); });
    setScript(4, [this] { paint.script(); });
    setScript(5, [this] { matching.script(); });
    setScript(6, [this] { fillword.scriptF1(); });
    setScript(7, [this] { fillword.scriptF2(); });
    setScript(8, [this] { fillword.scriptF3(); });
    setScript(9, [this] { quiz.scriptF1(); });
    setScript(10, [this] { quiz.scriptF2(); });
    setScript(11, [this] { quiz.scriptF3(); });
    setScript(31, [this] { quiz.scriptF23(); });
    setScript(32, [this] { quiz.scriptF24(); });
    setScript(33, [this] { jigsaw.scriptF1(); });
    setScript(34, [this] { jigsaw.scriptF2(); });
}

void defineLibrary(plat::Host& host) {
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
