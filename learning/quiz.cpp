#include "quiz.h"

#include "app.h"

namespace learning {

void PictureQuiz::declare() {}
void PictureQuiz::scriptF1() {}
void PictureQuiz::scriptF2() {}
void PictureQuiz::scriptF3() {}
void PictureQuiz::scriptF23() {}
void PictureQuiz::scriptF24() {}

}  // namespace learning
