#include "menus.h"

#include "app.h"

namespace learning {

void Menus::mainMenuScript() {}
void Menus::gameMenuScript() {}
void Menus::defineSymbols() {}

}  // namespace learning
