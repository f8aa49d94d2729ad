#include "jigsaw.h"

#include "app.h"

namespace learning {

void Jigsaw::declare() {}
void Jigsaw::scriptF1() {}
void Jigsaw::scriptF2() {}

}  // namespace learning
