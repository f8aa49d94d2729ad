// Loading from the asset tree: pictures (PNG, JPEG) decoded off the main
// thread and delivered on it through the scheduler, text and XML files.
//
// Paths are relative to the asset root. A path that is absolute, carries a
// scheme, or leads outside the tree (also through a link) is refused like a
// missing file: the load fails and one line goes to the debug trace.
#pragma once

#include "display.h"
#include "events.h"
#include "picture_cache.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <deque>
#include <optional>

namespace plat {

class WebPictures;

// The largest list file read. The lists that ship are a few KB; a thousand
// times that is still a list, anything larger is not one of ours and would
// only cost the time and memory of parsing it.
inline constexpr qint64 kMaxListFileBytes = 2 * 1024 * 1024;

// Reads a regular file of at most `maxBytes`, or gives the reason. The file
// is opened first and what was opened is checked, so a name swapped for a
// FIFO, a device or a link between a check and the read is refused rather
// than followed or waited on.
std::optional<QByteArray> readAssetFile(const QString& file, qint64 maxBytes, QString* why = nullptr);

// Decoded pictures kept for loads to come. The app's whole tree decodes to
// about 90 MB, a screen's pictures to 3 to 20 MB (a background is 3 MB), and
// a visit comes back to the screens it came from: a third of the tree keeps
// the menus and the screen in use without decoding, and bounds what a tree
// of pictures far larger than ours can make us hold on top of what shows.
inline constexpr qint64 kPictureCacheBytes = 32 * 1024 * 1024;

// Pictures are decoded on this many threads. More make start-up hardly
// faster (a screen holds a few pictures of a few milliseconds each), and
// every thread that allocates pixels gets a heap arena of its own from the
// C library, which keeps its memory long after the pictures have gone.
inline constexpr int kDecodingThreads = 2;


// The asset tree of one host: its root, loading pictures and text from it
// (on the host's decoding threads, or held for tests to deliver by hand),
// and the art that ships with the app. Completions arrive through the host's
// scheduler under the scope they were asked for in; failures write one line
// to the host's trace.
class Assets {
public:
    enum class Mode { Threaded, Manual };
    using ImageDone = std::function<void(const QImage&)>;  // null image: failed
    using BytesDone = std::function<void(const std::optional<QByteArray>&)>;

    Assets(Scheduler& scheduler, Trace& trace);
    ~Assets();  // waits for loads in flight; their completions are dropped
    Assets(const Assets&) = delete;
    Assets& operator=(const Assets&) = delete;

    void setRoot(const QString& dir);
    QString root() const { return root_; }
    // The file a relative path names inside the tree, or an empty string
    // (with the reason) when it is refused.
    QString resolve(const QString& rel, QString* why = nullptr) const;

    void setMode(Mode m);
    Mode mode() const { return mode_; }

    // Starts a load; `done` runs later on the main thread under `scope`.
    // An http or https address is fetched through the web pictures that
    // `webPictures` names, for apps that load from the web (the peer map and
    // profile card apps give the host's service, read at each load so that a
    // test may swap it). Without them, as in the learning app, such an
    // address leaves the tree and fails like a missing file.
    void requestImage(const QString& rel, const Scope& scope, ImageDone done);
    void setWebPictures(std::function<WebPictures*()> webPictures) { webPictures_ = std::move(webPictures); }
    void requestBytes(const QString& rel, const Scope& scope, BytesDone done);

    // Manual mode (tests): loads wait here until delivered.
    QStringList pending() const;
    bool deliver(const QString& rel);  // the oldest pending load of that path
    bool fail(const QString& rel);     // it fails as if the file were missing
    int deliverAll();                  // in request order; returns how many
    void dropPending();

    // Art that ships with the app (library symbols), read at once on the
    // calling thread; kept in the picture cache like every other picture.
    QImage libraryImage(const QString& rel);

    // Loads being read or decoded on the worker threads right now.
    int decoding() const { return *decoding_; }

    // The most pixels a picture is decoded with, across and down, read at
    // each load. The host gives the pixels its stage has on the screen (at
    // least its design size): no picture shows more of itself at once, and
    // the app's own art is made at the design size, so only a picture far
    // larger than any of ours is decoded smaller. A tree of the largest
    // pictures the decoder takes (4096 x 4096 in place of 200 x 200
    // buttons) would otherwise hold 64 MB for each.
    void setMaxShown(std::function<QSize()> pixels) { maxShown_ = std::move(pixels); }
    QSize maxShown() const { return maxShown_ ? maxShown_() : QSize(); }
    PictureCache& pictureCache() { return cache_; }

private:
    struct Pending {
        QString rel;
        Scope scope;
        bool image;
        ImageDone imageDone;
        BytesDone bytesDone;
    };
    struct Result {
        QImage image;
        std::optional<QByteArray> bytes;
        QString why;
        QString note;  // a trace line for a picture decoded below its size
    };
    Result perform(const QString& root, const QString& rel, bool image, QSize maxShown);
    void finish(const Pending& p, const Result& r);
    void start(Pending p);
    bool take(const QString& rel, bool succeed);

    Scheduler& scheduler_;
    Trace& trace_;
    QString root_ = QStringLiteral(".");
    Mode mode_ = Mode::Threaded;
    std::deque<Pending> pending_;
    PictureCache cache_{kPictureCacheBytes};
    std::function<QSize()> maxShown_;
    // Completions check it on the main thread: none runs after the Assets went.
    std::shared_ptr<Assets*> alive_;
    std::unique_ptr<QThreadPool> pool_;
    std::function<WebPictures*()> webPictures_;
    std::shared_ptr<std::atomic<int>> decoding_ = std::make_shared<std::atomic<int>>(0);
};

// A picture loader: a container that shows one picture at its origin. A new
// load takes the place of the previous picture when it arrives; a load that
// was overtaken by a newer one, or by unload(), is dropped, and is not even
// decoded when it had not begun yet.
class PictureLoader : public Container {
public:
    explicit PictureLoader(Assets& assets) : assets_(&assets) {}
    ~PictureLoader() override;
    void load(const QString& rel);
    void unload();  // takes the picture out; a pending load is dropped
    bool loaded() const { return picture_ != nullptr; }
    const QString& request() const { return request_; }
    std::shared_ptr<Picture> content() const { return picture_; }
    // Called once per arrived picture (not on failure) while `scope` is open.
    void onLoaded(const Scope& scope, std::function<void()> fn);
    // The same as events: PictureLoaded::COMPLETE once the picture is shown,
    // PictureLoadError::IO_ERROR when a load that was not overtaken fails
    // (device/picture_load_notices.h).
    EventSource& notices() { return notices_; }

private:
    Assets* assets_;
    QString request_;
    Scope loadScope_;  // the load in flight; closed when it is overtaken
    std::shared_ptr<Picture> picture_;
    std::vector<std::pair<Scope, std::function<void()>>> loadedFns_;
    EventSource notices_;
};
using LoaderPtr = std::shared_ptr<PictureLoader>;

// The longest attribute value taken. The lists' words, answers and picture
// paths are a few dozen characters; every copy of a far longer one costs
// main-thread time and memory in every screen that reads it.
inline constexpr qsizetype kMaxAttributeChars = 4096;

// A minimal XML tree. Documents with a DTD or entity declarations are
// refused, and so are those with an attribute longer than
// kMaxAttributeChars; a byte-order mark is skipped.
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
