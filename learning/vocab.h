// The vocabulary list.
#pragma once

#include "common.h"

namespace learning {

class VocabList {
public:
    explicit VocabList(LearningApp& root) : root(root) {}
    void declare();
    void script();
    static void defineSymbols();

private:
    LearningApp& root;
};

}  // namespace learning
