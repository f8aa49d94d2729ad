// Loading from the asset tree: pictures (PNG, JPEG) decoded off the main
// thread and delivered on it through the scheduler, text and XML files.
//
// Paths are relative to the asset root. A path that is absolute, carries a
// scheme, or leads outside the tree (also through a link) is refused like a
// missing file: the load fails and one line goes to the debug trace.
#pragma once

#include "display.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace plat {

namespace assets {
void setRoot(const QString& dir);
QString root();
// The file a relative path names inside the tree, or an empty string (with
// the reason) when it is refused.
QString resolve(const QString& rel, QString* why = nullptr);

enum class Mode { Threaded, Manual };
void setMode(Mode m);
Mode mode();

using ImageDone = std::function<void(const QImage&)>;  // null image: failed
using BytesDone = std::function<void(const std::optional<QByteArray>&)>;

// Starts a load; `done` runs later on the main thread under `scope`.
void requestImage(const QString& rel, const Scope& scope, ImageDone done);
void requestBytes(const QString& rel, const Scope& scope, BytesDone done);

// Manual mode (tests): loads wait here until delivered.
QStringList pending();
bool deliver(const QString& rel);   // the oldest pending load of that path
bool fail(const QString& rel);      // it fails as if the file were missing
int deliverAll();                   // in request order; returns how many
void dropPending();

// Art that ships with the app, read at once and kept (library symbols).
QImage libraryImage(const QString& rel);
}  // namespace assets

// The asset tree of one host: its root, loading pictures and text from it
// (threaded, or held for tests to deliver by hand), and the art that ships
// with the app.
class Assets {
public:
    using Mode = assets::Mode;
    using ImageDone = assets::ImageDone;
    using BytesDone = assets::BytesDone;

    void setRoot(const QString& dir) { assets::setRoot(dir); }
    QString root() const { return assets::root(); }
    QString resolve(const QString& rel, QString* why = nullptr) const { return assets::resolve(rel, why); }
    void setMode(Mode m) { assets::setMode(m); }
    Mode mode() const { return assets::mode(); }

    void requestImage(const QString& rel, const Scope& scope, ImageDone done) { assets::requestImage(rel, scope, std::move(done)); }
    void requestBytes(const QString& rel, const Scope& scope, BytesDone done) { assets::requestBytes(rel, scope, std::move(done)); }

    QStringList pending() const { return assets::pending(); }
    bool deliver(const QString& rel) { return assets::deliver(rel); }
    bool fail(const QString& rel) { return assets::fail(rel); }
    int deliverAll() { return assets::deliverAll(); }
    void dropPending() { assets::dropPending(); }

    QImage libraryImage(const QString& rel) { return assets::libraryImage(rel); }
};

// A picture loader: a container that shows one picture at its origin. A new
// load takes the place of the previous picture when it arrives; a load that
// was overtaken by a newer one, or by unload(), is dropped.
class PictureLoader : public Container {
public:
    PictureLoader() = default;
    void load(const QString& rel);
    void unload();  // takes the picture out; a pending load is dropped
    bool loaded() const { return picture_ != nullptr; }
    const QString& request() const { return request_; }
    std::shared_ptr<Picture> content() const { return picture_; }
    // Called once per arrived picture (not on failure) while `scope` is open.
    void onLoaded(const Scope& scope, std::function<void()> fn);

private:
    QString request_;
    std::uint64_t generation_ = 0;
    std::shared_ptr<Picture> picture_;
    std::vector<std::pair<Scope, std::function<void()>>> loadedFns_;
};
using LoaderPtr = std::shared_ptr<PictureLoader>;

// A minimal XML tree. Documents with a DTD or entity declarations are
// refused; a byte-order mark is skipped.
struct XmlElement {
    QString name;
    std::vector<std::pair<QString, QString>> attributes;
    std::vector<XmlElement> children;
    QString text;

    bool hasAttribute(const QString& n) const;
    QString attribute(const QString& n, const QString& fallback = {}) const;
    std::vector<const XmlElement*> childrenNamed(const QString& n) const;
    // Elements at a slash-separated path below this one ("QUIZ", "a/b").
    std::vector<const XmlElement*> select(const QString& path) const;
};
std::optional<XmlElement> parseXml(const QByteArray& data, QString* error = nullptr);

}  // namespace plat
