#include "vocab.h"

#include "app.h"

namespace learning {

void VocabList::declare() {}
void VocabList::script() {}
void VocabList::defineSymbols() {}

}  // namespace learning
