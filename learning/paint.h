// The colouring book.
#pragma once

#include "common.h"

namespace learning {

class ColouringBook {
public:
    explicit ColouringBook(LearningApp& root) : root(root) {}
    void declare();
    void script();

private:
    LearningApp& root;
};

}  // namespace learning
