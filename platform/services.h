// Device services: drawing objects into bitmaps, the photo library, fonts.
#pragma once

#include "display.h"

#include <QImage>

namespace plat {

class Assets;

// Draws `o`'s content and children (its own placement ignored) into `into`,
// under `transform`, as the colouring book's save does.
void drawInto(QImage& into, const DisplayObject& o, const QTransform& transform = {}, bool smooth = true);

// The device's photo library: a folder under the user's Pictures. A test
// swaps in a fake by deriving from it.
class PhotoLibrary {
public:
    // Outcomes arrive through `scheduler`; failures also go to `trace`.
    // `album` is the folder's name under Pictures.
    PhotoLibrary(Scheduler& scheduler, Trace& trace, QString album);
    virtual ~PhotoLibrary() = default;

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

    virtual bool supportsAdding() const { return supported_; }
    void setSupported(bool on) { supported_ = on; }     // tests: a device without one
    void setFolder(const QString& dir) { folder_ = dir; }  // where pictures go
    virtual QString folder() const;
    // Writes the bitmap as a PNG under a name that never overwrites an earlier
    // one; the outcome arrives later through the handle. Nothing half-written
    // stays behind on a failure.
    virtual void add(const HandlePtr& handle, const QImage& bitmap);

protected:
    // Delivers an outcome through the scheduler (empty error: success).
    void report(const HandlePtr& handle, const QString& written, const QString& error);

private:
    Scheduler& scheduler_;
    Trace& trace_;
    QString album_;
    QString folder_;
    bool supported_ = true;
};

namespace fonts {
// Loads the fonts that ship in an asset tree (Library/fonts) into the
// process's font database. Returns the families loaded (empty when none).
// Each goes through the asset tree's path rules; one refused is traced and
// left out.
QStringList loadBundled(const Assets& assets, Trace& trace);
}  // namespace fonts

// The display font as an object that screens make on entry; its font name
// goes to their text formats.
class DisplayFont {
public:
    explicit DisplayFont(QString family = {}) : family_(std::move(family)) {}
    QString fontName() const { return family_; }

private:
    QString family_;
};

}  // namespace plat
