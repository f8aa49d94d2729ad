#include "paint.h"

#include "app.h"

namespace learning {

void ColouringBook::declare() {}
void ColouringBook::script() {}

}  // namespace learning
