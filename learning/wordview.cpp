#include "wordview.h"

#include "app.h"

namespace learning {

void WordView::loadAniVocab(int) {}
void WordView::defineSymbols() {}

}  // namespace learning
