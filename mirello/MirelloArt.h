// The profile card app's art, drawn in code: a warm full-stage background,
// the create-card button and the card with its six text fields and its
// picture holder.
#pragma once

#include "display.h"
#include "drawing.h"

namespace mirello {

// Full-stage background.
class MirelloBackground : public plat::Backdrop {
protected:
    void paintBackdrop(QPainter& p) const override;
};

// A plain pill-shaped button.
class CreateMirelloButton : public plat::Container {
public:
    static constexpr double kWidth = 330, kHeight = 72;
    QRectF localBounds() const override { return QRectF(0, 0, kWidth, kHeight); }
    QRectF ownPaintBounds() const override { return localBounds().adjusted(-2, -2, 2, 8); }
    void paintContent(QPainter& p) const override;
    bool hitContent(QPointF local) const override;
};

// Where the profile picture goes: whatever is added is scaled to cover the
// holder's square and cut to it.
class PictureHolder : public plat::Container {
public:
    static constexpr double kSize = 150;
    PictureHolder();
    QRectF localBounds() const override { return QRectF(0, 0, kSize, kSize); }
    QRectF ownPaintBounds() const override { return localBounds().adjusted(-5, -5, 5, 5); }
    void paintContent(QPainter& p) const override;

protected:
    void childAdded(const plat::ObjectPtr& child) override;
};

// The card. Its texts start as drawn here (the kDrawn* texts); the app
// fills those the profile has.
class ProfileContainer : public plat::Container {
public:
    static constexpr double kWidth = 560, kHeight = 320;
    static const QString kDrawnName, kDrawnEmail, kDrawnUrl, kDrawnStatus, kDrawnCompany, kDrawnJob;

    ProfileContainer();
    QRectF localBounds() const override { return QRectF(0, 0, kWidth, kHeight); }
    QRectF ownPaintBounds() const override { return localBounds().adjusted(-12, -12, 12, 20); }
    void paintContent(QPainter& p) const override;

    std::shared_ptr<plat::TextField> userNameTxt, emailTxt, urlTxt, statusInput, companyTxt, jobTxt;
    std::shared_ptr<PictureHolder> profileImage;
};

}  // namespace mirello
