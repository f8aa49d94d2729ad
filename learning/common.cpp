/*
 * Makes the small pieces that the screens put together: picture buttons, labels, panels,
 * code-drawn faces and the shared clock board. The makers return new objects and leave placing
 * them to the caller, apart from buildPictureButton and loadInto, which also add what they make to
 * a container. Pictures come in two ways: through a loader filled on request, or as a library
 * picture ready on return. Labels and button texts go through makeLabel, so their fonts and boxes
 * are set in one place.
 */
#include "common.h"

#include <QLinearGradient>

#include <cmath>
#include <QPainterPath>

namespace learning {

// Objects already in the three fields are overwritten, not taken off the root, so a button built
// before must be removed first or it stays on screen.
void buildPictureButton(plat::Host& host, plat::Container& root, ContainerPtr& holder, LoaderPtr& loader, QString& url,
                        double x, double y, double scale, const QString& path, plat::PointerHandler tap) {
    loader = std::make_shared<plat::PictureLoader>(host.assets());
    holder = std::make_shared<plat::Container>();
    holder->setPos(x, y);
    holder->setScale(scale);
    root.addChild(holder);
    url = path;
    loader->load(url);
    holder->addChild(loader);
    if (tap) holder->onTap(std::move(tap));
}

void emptyPictureButton(const ContainerPtr& holder, const LoaderPtr& loader) {
    if (loader) {
        loader->unload();
        if (holder) holder->removeChild(loader);
    }
}

void removePictureButton(const ContainerPtr& holder) {
    if (holder) holder->removeFromParent();
}

void removeOnClose(const plat::Scope& scope, const ObjectPtr& o) {
    if (!o) return;
    // The closure holds a weak pointer, so it does not keep the object alive, and it compares the
    // parent noted now: an object that has since moved to another parent is left there.
    scope.onClose([w = std::weak_ptr<plat::DisplayObject>(o), p = o->parent()] {
        if (auto obj = w.lock(); obj && obj->parent() == p) obj->removeFromParent();
    });
}

LoaderPtr loadInto(plat::Host& host, plat::Container& into, const QString& path, double x, double y, double scale) {
    auto l = std::make_shared<plat::PictureLoader>(host.assets());
    l->setPos(x, y);
    l->setScale(scale);
    into.addChild(l);
    l->load(path);
    return l;
}

std::shared_ptr<plat::TextField> makeLabel(const QString& text, double size, QColor color, double w, double h,
                                           Qt::Alignment align, const QString& font, bool bold) {
    return plat::makeTextField(plat::textFormat(size, color, bold, align, font), w, h, text);
}

QPainterPath starPath(double cx, double cy, double outer, double inner) {
    QPainterPath p;
    for (int i = 0; i < 10; ++i) {
        // Ten points, 36 degrees apart, start at -90, which is straight up because y grows
        // downwards. Even ones lie on the outer circle and odd ones on the inner, so point 1 is an
        // inner corner at -54 degrees.
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double r = (i % 2 == 0) ? outer : inner;
        const QPointF pt(cx + r * std::cos(a), cy + r * std::sin(a));
        if (i == 0)
            p.moveTo(pt);
        else
            p.lineTo(pt);
    }
    p.closeSubpath();
    return p;
}

QString toTimeCode(qint64 ms) {
    if (ms < 0) ms = 0;
    // Hours are dropped by the modulo: 3,725,000 ms is 62 minutes and 5 seconds and reads 02:05.
    // Negative spans read 00:00.
    const qint64 m = (ms / 60000) % 60;
    const qint64 s = (ms / 1000) % 60;
    auto two = [](qint64 v) {
        QString t = QString::number(v);
        return t.size() == 1 ? QStringLiteral("0") + t : t;
    };
    return two(m) + QStringLiteral(":") + two(s);
}

void setStretchToFit(plat::Host& host) { host.stage().setScaleMode(plat::ScaleMode::StretchToFit); }

std::shared_ptr<plat::Drawing> makePanel(double w, double h, QColor fill, double radius) {
    auto d = std::make_shared<plat::Drawing>();
    QColor shadow(0, 0, 0);
    shadow.setAlphaF(0.18);
    plat::drawRaised(*d, plat::roundedRectPath(QRectF(0, 0, w, h), radius), fill, 6, kInk, shadow, QPointF(4, 8));
    plat::drawGloss(*d, QRectF(w * 0.05, h * 0.08, w * 0.9, std::min(h * 0.22, 40.0)), std::min(h * 0.11, 20.0), 0.35);
    return d;
}

std::shared_ptr<plat::TextField> makeDisplayText(const plat::DisplayFont& font, double size, double w, double h,
                                                 const QString& text, Qt::Alignment align) {
    return makeLabel(text, size, QColor::fromRgb(kDisplayColor), w, h, align, font.fontName(), true);
}

ObjectPtr makeLabelButton(const QString& label, double w, double h, QColor fill, double fontSize, QColor textColor) {
    auto c = std::make_shared<plat::Container>();
    auto d = std::make_shared<plat::Drawing>();
    QColor shadow(0, 0, 0);
    shadow.setAlphaF(0.18);
    plat::drawRaised(*d, plat::roundedRectPath(QRectF(0, 0, w, h), std::min(w, h) / 2), fill, 5, kInk,
                     shadow, QPointF(3, 6));
    plat::drawGloss(*d, QRectF(w * 0.08, h * 0.1, w * 0.84, h * 0.32), h * 0.16, 0.28);
    c->addChild(d);
    if (!label.isEmpty()) {
        auto t = makeLabel(label, fontSize, textColor, w, fontSize * 1.5);
        // The label is centred as a line of 1.35 font sizes: in a button 130 high at size 66 the
        // box starts at (130 - 89.1) / 2 = 20.45.
        t->setPos(0, (h - fontSize * 1.35) / 2);
        c->addChild(t);
    }
    return c;
}

std::shared_ptr<plat::Picture> libraryPicture(plat::Host& host, const QString& path, double x, double y) {
    auto p = std::make_shared<plat::Picture>(host.assets().libraryImage(path));
    p->setPos(x, y);
    return p;
}

ObjectPtr makeStillMascot(plat::Host& host, double size) {
    auto box = std::make_shared<plat::Container>();
    box->setMouseEnabled(false);
    auto owl = host.symbols().make(QStringLiteral("MainVocab"));
    if (!owl) return box;
    // The clip is stopped before it is measured, so the bounds are those of its first frame.
    if (auto clip = plat::as<plat::Clip>(owl)) clip->gotoAndStop(1);
    const QRectF b = owl->localBounds();
    // Empty bounds would give the division below nothing to work with; the caller gets an empty
    // box, never null.
    if (b.isEmpty()) return box;
    const double s = size / std::max(b.width(), b.height());
    owl->setScale(s);
    // The larger side fills the square and the other is centred; subtracting the scaled bounds
    // origin allows for a registration point inside the art. With size 110 and bounds (-50, -100,
    // 100, 200), s is 0.55 and the owl goes to (55, 55).
    owl->setPos((size - b.width() * s) / 2 - b.x() * s, (size - b.height() * s) / 2 - b.y() * s);
    box->addChild(owl);
    return box;
}

void defineCommonSymbols(plat::Symbols& symbols) {
    symbols.define(QStringLiteral("TimeBoard"), [] {
        // The board keeps its 250 x 152.05 box (code sizes it by that box),
        // but its visible part stands where the clocks' texts are: the
        // jigsaw's text box (250 x 70 at 22 left and 5 below the board's
        // corner) centres its digits 103 across and about 47 down.
        auto board = std::make_shared<plat::Container>();
        auto d = std::make_shared<plat::Drawing>();
        const double w = 250, h = 152.05;
        d->noLine();
        d->beginFill(QColor(0, 0, 0), 0);
        d->drawRect(0, 0, w, h);
        d->endFill();
        const QRectF face(3, 0, 200, 100);
        QColor shadow(0, 0, 0);
        shadow.setAlphaF(0.15);
        plat::drawRaised(*d, plat::roundedRectPath(face, 30), QColor(0xFF, 0xF6, 0xD8),
                         6, QColor(0x2d, 0x4a, 0x5a), shadow, QPointF(4, 7));
        d->noLine();
        d->beginFill(QColor(0xFF, 0xD2, 0x4D));
        d->drawRoundRect(face.x() + 16, face.bottom() - 18, face.width() - 32, 9, 4.5);
        d->endFill();
        board->addChild(d);
        board->setMouseChildren(false);
        return board;
    });
}

}  // namespace learning
