#include "matching.h"

#include "app.h"

namespace learning {

void MatchingGame::declare() {}
void MatchingGame::script() {}

}  // namespace learning
