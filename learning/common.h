// What every screen of the learning app shares: the picture button, the clock
// text, the display font's colour, the stage settings and a few art helpers.
#pragma once

#include "platform.h"

#include <QPainterPath>

namespace learning {

using plat::ContainerPtr;
using plat::LoaderPtr;
using plat::ObjectPtr;
using plat::PointerEvent;

class LearningApp;

// The root's scenes, in timeline order.
namespace scenes {
inline const QString kMainMenu = QStringLiteral("Main_Menu");
inline const QString kVocabMenu = QStringLiteral("Vocab_Menu");
inline const QString kGameMenu = QStringLiteral("Game_Menu");
inline const QString kPaintMenu = QStringLiteral("Paint_Menu");
inline const QString kMatchingGame = QStringLiteral("Matching_Game");
inline const QString kFillWordGame = QStringLiteral("FillWord_Game");
inline const QString kQuestionGame = QStringLiteral("Question_Game");
inline const QString kJigsawGame = QStringLiteral("Jigsaw_Game");
}  // namespace scenes

// The display font's family (the asset tree ships it).
inline const QString kDisplayFont = QStringLiteral("Quicksand");

// The colour of every text drawn in the display font.
inline constexpr QRgb kDisplayColor = 0x47BDCC;

// The dark outline colour of all the app's art.
inline const QColor kInk{0x33, 0x2a, 0x4a};

// A plain text label, bold by default, in a box of w x h; the default font
// unless `font` names another.
std::shared_ptr<plat::TextField> makeLabel(const QString& text, double size, QColor color, double w, double h,
                                           Qt::Alignment align = Qt::AlignHCenter, const QString& font = {},
                                           bool bold = true);

// A five-pointed star centred on (cx, cy), its first point upwards.
QPainterPath starPath(double cx, double cy, double outer, double inner);

// Builds a picture button: a new loader and a new empty holder at (x, y) with
// `scale`, the holder on top of the root, the picture requested into the
// loader, the loader in the holder, and `tap` on the holder (none for a
// background). The three fields are set to the new objects.
void buildPictureButton(plat::Host& host, plat::Container& root, ContainerPtr& holder, LoaderPtr& loader, QString& url,
                        double x, double y, double scale, const QString& path, plat::PointerHandler tap = {});

// Puts a button out of use by taking its picture out of the holder; the empty
// holder stays, shows nothing and takes no taps.
void emptyPictureButton(const ContainerPtr& holder, const LoaderPtr& loader);
// Puts a button out of use by taking the holder off the root.
void removePictureButton(const ContainerPtr& holder);
// The object leaves its parent when `scope` closes (a page's own buttons).
void removeOnClose(const plat::Scope& scope, const ObjectPtr& o);

// A new loader added to `into` at (x, y), loading `path`.
LoaderPtr loadInto(plat::Host& host, plat::Container& into, const QString& path, double x = 0, double y = 0, double scale = 1);

// The clock text of a span in whole milliseconds: "mm:ss", minutes and
// seconds each modulo 60.
QString toTimeCode(qint64 ms);

// Stage settings of the frame scripts.
void setStretchToFit(plat::Host& host);

// A text field in the display font, in the display colour.
std::shared_ptr<plat::TextField> makeDisplayText(const plat::DisplayFont& font, double size, double w, double h,
                                                 const QString& text = {}, Qt::Alignment align = Qt::AlignHCenter);

// Art helpers for placed objects drawn in code.
// A rounded panel with a soft shadow, a thick dark outline and a shine,
// its top-left at (0, 0).
std::shared_ptr<plat::Drawing> makePanel(double w, double h, QColor fill, double radius = 36);
// A rounded, outlined button face with a centred label, its top-left at (0, 0).
ObjectPtr makeLabelButton(const QString& label, double w, double h, QColor fill, double fontSize = 36,
                          QColor textColor = Qt::white);
// A picture from the art that ships with the app (synchronous), at (x, y).
std::shared_ptr<plat::Picture> libraryPicture(plat::Host& host, const QString& path, double x = 0, double y = 0);

// The owl mascot standing still, fitted into a square of `size` whose top-left
// corner is at the origin; it takes no taps.
ObjectPtr makeStillMascot(plat::Host& host, double size);

// Library symbols defined here: TimeBoard (a 250 x 152.05 board, its
// registration point at its top-left corner).
void defineCommonSymbols(plat::Symbols& symbols);

}  // namespace learning
