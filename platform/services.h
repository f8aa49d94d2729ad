// Device services: drawing objects into bitmaps, the photo library, fonts.
#pragma once

#include "display.h"

#include <QImage>

namespace plat {

// Draws `o`'s content and children (its own placement ignored) into `into`,
// under `transform`, as the colouring book's save does.
void drawInto(QImage& into, const DisplayObject& o, const QTransform& transform = {}, bool smooth = true);

// The device's photo library: a folder under the user's Pictures.
class PhotoLibrary {
public:
    // What a save reports, later, on the main thread.
    class Handle {
    public:
        void onComplete(std::function<void(Handle&)> fn) { complete_ = std::move(fn); }
        void onError(std::function<void(Handle&, const QString&)> fn) { error_ = std::move(fn); }
        void clearHandlers() {
            complete_ = nullptr;
            error_ = nullptr;
        }
        const QString& savedPath() const { return path_; }

    private:
        friend class PhotoLibrary;
        std::function<void(Handle&)> complete_;
        std::function<void(Handle&, const QString&)> error_;
        QString path_;
    };
    using HandlePtr = std::shared_ptr<Handle>;

    static bool supportsAdding();
    static void setSupported(bool on);      // tests: a device without one
    static void setFolder(const QString& dir);  // where pictures go
    static QString folder();
    // Writes the bitmap as a PNG under a name that never overwrites an earlier
    // one; the outcome arrives later through the handle. Nothing half-written
    // stays behind on a failure.
    static void add(const HandlePtr& handle, const QImage& bitmap);
};

namespace fonts {
// Loads the fonts that ship in the asset tree (Library/fonts); sets the
// default font families. Returns false when none could be loaded.
bool loadBundled();
// The display font's family name.
QString displayFamily();
}  // namespace fonts

// The display font as an object that screens make on entry; its font name
// goes to their text formats.
class DisplayFont {
public:
    QString fontName() const { return fonts::displayFamily(); }
};

}  // namespace plat
