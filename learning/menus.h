// The main menu and game menu.
#pragma once

#include "common.h"

namespace learning {

class Menus {
public:
    explicit Menus(LearningApp& root) : root(root) {}
    void mainMenuScript();
    void gameMenuScript();
    static void defineSymbols();

private:
    LearningApp& root;
};

}  // namespace learning
