// The colouring book: a gallery of ten pictures and a drawing view where the
// child colours the chosen one with seven paints and saves it to the photos.
#pragma once

#include "common.h"

#include <QImage>

#include <map>
#include <vector>

namespace learning {

class ColouringBook {
public:
    explicit ColouringBook(LearningApp& root) : root(root) {}
    ~ColouringBook();
    ColouringBook(const ColouringBook&) = delete;
    ColouringBook& operator=(const ColouringBook&) = delete;

    void declare();
    void script();

    // The canvas rectangle, in the root's coordinates.
    static constexpr double kCanvasLeft = 250, kCanvasTop = 100, kCanvasRight = 920, kCanvasBottom = 600;
    static constexpr int kSaveWidth = 670, kSaveHeight = 500;
    static constexpr double kStrokeWidth = 10;

    // Placed objects of the frame.
    ContainerPtr prevw;
    ContainerPtr thumb_1, thumb_2, thumb_3, thumb_4, thumb_5, thumb_6, thumb_7, thumb_8, thumb_9, thumb_10;
    ContainerPtr choose_mc;
    ContainerPtr bg_mc;
    ContainerPtr c1, c2, c3, c4, c5, c6, c7;
    ContainerPtr sc;
    ContainerPtr clear_btn, cap_btn, gallery_btn, backPaint_btn, homePaint_btn;
    ContainerPtr save_success_mc;
    ContainerPtr ok_btn;

    // Screen state.
    double color = 0x000000;  // current stroke colour, 24-bit RGB
    double nc = 7;            // number of swatches
    std::vector<QRgb> cArray;
    QColor colorchange;  // the tint given to the swatches and to `sc`
    double isChoose = 1;  // 1: gallery view, 0: drawing view
    std::shared_ptr<plat::Drawing> drawingLine;
    LoaderPtr loadfull, loadbg_draw, loaddrawbg_draw, loadthumb_draw;
    ContainerPtr PaintMenu_BACK;
    LoaderPtr PaintMenu_BACK_Loader;
    QString PaintMenu_BACK_URL;
    plat::PhotoLibrary::HandlePtr latestSave;
    QImage bmp;  // the snapshot of the latest save, until its outcome

    // The layout step and the gallery view's Back button.
    void doLayout();
    void createBACKPaintMenu();

    // Handlers.
    void gotoBackPaintMenu_Page(const PointerEvent& e);
    void gotoHome_Gallery(const PointerEvent& e);
    void SelectGuide1(const PointerEvent& e) { selectGuide(1); }
    void SelectGuide2(const PointerEvent& e) { selectGuide(2); }
    void SelectGuide3(const PointerEvent& e) { selectGuide(3); }
    void SelectGuide4(const PointerEvent& e) { selectGuide(4); }
    void SelectGuide5(const PointerEvent& e) { selectGuide(5); }
    void SelectGuide6(const PointerEvent& e) { selectGuide(6); }
    void SelectGuide7(const PointerEvent& e) { selectGuide(7); }
    void SelectGuide8(const PointerEvent& e) { selectGuide(8); }
    void SelectGuide9(const PointerEvent& e) { selectGuide(9); }
    void SelectGuide10(const PointerEvent& e) { selectGuide(10); }
    void scaleFullPic();
    void Hide();
    void callGallery(const PointerEvent& e);
    void gotoBack_Gallery(const PointerEvent& e);
    void ncColor(const PointerEvent& e);
    void MouseDown(const PointerEvent& e);
    void MouseMove(const PointerEvent& e);
    void MouseUp(const PointerEvent& e);
    static bool inCanvas(double x, double y);
    void clearScreen(const PointerEvent& e);
    void saveToPhotoLibrary(const PointerEvent& e);
    void onAddComplete(plat::PhotoLibrary::Handle& handle);
    void onAddError(plat::PhotoLibrary::Handle& handle, const QString& error);
    void reset(plat::PhotoLibrary::Handle& handle);
    void ok_btn_click(const PointerEvent& e);

    // Thumbnail N (1 to 10) and swatch N (1 to 7), by their composed names.
    ContainerPtr thumb(int n) const;
    ContainerPtr swatch(int n) const;
    // Saves still waiting for their outcome, each with its own snapshot.
    int savesInFlight() const { return static_cast<int>(inFlight_.size()); }
    QImage snapshotOf(const plat::PhotoLibrary::Handle* h) const;
    // How often the layout step has run since the app started.
    int layoutsRun() const { return layoutsRun_; }

private:
    void selectGuide(int n);
    void clearStrokes();
    void showGallery();
    void leave();
    void stopListening();
    ContainerPtr& thumbField(int n);
    ContainerPtr& swatchField(int n);

    LearningApp& root;
    // Lives as long as the app: the resize notice stays registered under it.
    plat::Scope appScope_ = plat::Scope::open();
    // The visit's stage listeners.
    plat::Scope listenScope_ = plat::Scope::open();
    bool layoutRegistered_ = false;
    int layoutsRun_ = 0;
    plat::Scope strokeScope_;  // the move listener of the stroke being drawn

    struct Save {
        plat::PhotoLibrary::HandlePtr handle;
        QImage snapshot;
        std::weak_ptr<plat::Container> notice;  // the notice of the visit that saved
        std::weak_ptr<plat::Container> ok;
        plat::Scope visit;
    };
    std::map<const plat::PhotoLibrary::Handle*, Save> inFlight_;
};

}  // namespace learning
