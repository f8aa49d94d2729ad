#include "fillword.h"

#include "app.h"

namespace learning {

void FillWordGame::declare() {}
void FillWordGame::scriptF1() {}
void FillWordGame::scriptF2() {}
void FillWordGame::scriptF3() {}
void FillWordGame::defineSymbols() {}

}  // namespace learning
