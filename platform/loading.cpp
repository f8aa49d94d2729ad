/*
 * Turns relative paths into pictures or bytes and hands them back through the scheduler. A request
 * is either held for manual delivery or run on the pool; both ways go through perform(), which
 * resolves the path, reads the file under a size cap and decodes pictures through the cache, and
 * then through finish(), which traces failures and calls the requester. PictureLoader builds on
 * this, with one scope per load so that a newer load silences the older. The XML part is separate:
 * it turns bytes into a tree of elements held by value.
 */
#include "loading.h"

#include "picture_decoding.h"
#include "device/picture_load_notices.h"
#include "device/web_client.h"
#include "device/web_pictures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QThreadPool>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {
// Refuses what is absolute, carries a scheme or leaves the tree.
QString resolveIn(const QString& root, const QString& rel, QString* why) {
    // A refusal is an empty string, which callers test for; `why` may be null.
    auto refuse = [why](const QString& w) {
        if (why) *why = w;
        return QString();
    };
    if (rel.isEmpty()) return refuse(QStringLiteral("empty path"));
    if (rel.startsWith(u'/') || rel.contains(u'\\') || rel.contains(u':') || rel.contains(QChar(0)))
        return refuse(QStringLiteral("path outside the asset tree"));
    const QStringList parts = rel.split(u'/');
    for (const QString& s : parts)
        if (s == QLatin1String("..")) return refuse(QStringLiteral("path outside the asset tree"));
    const QString canonRoot = QFileInfo(root).canonicalFilePath();
    if (canonRoot.isEmpty()) return refuse(QStringLiteral("no asset tree at %1").arg(root));
    const QFileInfo fi(canonRoot + u'/' + rel);
    const QString canon = fi.canonicalFilePath();
    if (canon.isEmpty() || !fi.isFile()) return refuse(QStringLiteral("no such file"));
    // The canonical path has its links resolved, so a link that leads out of the tree shows here.
    // The added slash matters: with the root /app/art, the file /app/art-old/x.png would pass a
    // bare prefix test.
    if (!canon.startsWith(canonRoot + u'/')) return refuse(QStringLiteral("path outside the asset tree"));
    return canon;
}

// `opened` receives the status of the descriptor that was read, and only on success, so that a
// cache key describes the bytes actually returned.
std::optional<QByteArray> readChecked(const QString& file, qint64 maxBytes, QString* why, struct stat* opened);

// Under the same caps as pictures from the web: a small file that claims a
// huge bitmap is refused before its pixels are allocated. A picture decoded
// before from the very same file comes from the cache.
QImage decodeFile(const QString& file, QSize maxShown, PictureCache& cache, QString* why, QString* note) {
    PictureLimits limits;
    limits.maxShown = maxShown;
    struct stat st {};
    const auto bytes = readChecked(file, limits.maxBytes, why, &st);
    if (!bytes) return {};
    const QString key = pictureKey(file, st);
    // The file has been read even on a hit; the cache spares the decoding, not the reading.
    if (auto hit = cache.find(key)) return *hit;
    QImage img = decodePicture(*bytes, limits, why);
    // A pixel ratio other than 1 marks a picture decoded below its full size. The note is handed
    // back instead of traced here, because this code also runs on decoding threads.
    if (!img.isNull() && img.devicePixelRatio() != 1.0 && note) {
        const QSize full = shownSize(img);
        *note = QStringLiteral("is %1 x %2 pixels, more than it is ever shown with: decoded at %3 x %4")
                    .arg(full.width())
                    .arg(full.height())
                    .arg(img.width())
                    .arg(img.height());
    }
    cache.insert(key, img);
    return img;
}

std::optional<QByteArray> readFile(const QString& file, QString* why) { return readAssetFile(file, kMaxListFileBytes, why); }
}  // namespace

std::optional<QByteArray> readAssetFile(const QString& file, qint64 maxBytes, QString* why) {
    return readChecked(file, maxBytes, why, nullptr);
}

namespace {
std::optional<QByteArray> readChecked(const QString& file, qint64 maxBytes, QString* why, struct stat* opened) {
    auto refuse = [why](const QString& w) -> std::optional<QByteArray> {
        if (why) *why = w;
        return std::nullopt;
    };
    // Opened first and then looked at, never looked at and then opened: what
    // is read is what was checked, even if the name is swapped meanwhile. The
    // name is already resolved, so a link in its place now is a swap.
    // O_NONBLOCK keeps a FIFO from stalling the open itself.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    // Closes the descriptor on each return below, refusals included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(st.st_mode)) return refuse(QStringLiteral("not a regular file"));
    if (st.st_size > maxBytes)
        return refuse(QStringLiteral("file too large (%1 bytes, at most %2)").arg(st.st_size).arg(maxBytes));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QByteArray data;
    data.resize(qsizetype(st.st_size));
    qsizetype got = 0;
    while (true) {
        // The extra byte in maxBytes + 1 is what reveals a file that outgrew the limit. A file
        // reported as 100 bytes fills its buffer, which grows to 65636; the next read gives 0 and
        // the data is cut back to 100. Had it kept growing, the buffer would end at maxBytes + 1
        // and, once full, be refused after the loop.
        if (got == data.size()) {
            // The file may grow while it is read; never past the budget.
            if (data.size() >= maxBytes) break;
            data.resize(std::min<qint64>(maxBytes + 1, data.size() + 64 * 1024));
        }
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0) {
            // A signal interrupted the read before any byte came; nothing is lost by asking again.
            if (errno == EINTR) continue;
            return refuse(QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (n == 0) break;
        got += n;
    }
    if (got > maxBytes) return refuse(QStringLiteral("file too large (at most %1 bytes)").arg(maxBytes));
    data.resize(got);
    if (opened) *opened = st;
    return data;
}
}  // namespace

Assets::Assets(Scheduler& scheduler, Trace& trace)
    : scheduler_(scheduler), trace_(trace), alive_(std::make_shared<Assets*>(this)),
      pool_(std::make_unique<QThreadPool>()) {
    pool_->setMaxThreadCount(kDecodingThreads);
}

// Jobs on the pool use this object's cache, so the destructor waits for them, queued ones
// included. Completions still waiting in the scheduler find the cell null or gone and do nothing.
Assets::~Assets() {
    *alive_ = nullptr;
    pool_->waitForDone();
}

// Runs on a decoding thread or, in manual mode, on the caller's. It therefore takes root and size
// limit as arguments and leaves the trace to finish().
Assets::Result Assets::perform(const QString& root, const QString& rel, bool image, QSize maxShown) {
    Result r;
    const QString file = resolveIn(root, rel, &r.why);
    if (file.isEmpty()) return r;
    if (image)
        r.image = decodeFile(file, maxShown, cache_, &r.why, &r.note);
    else
        r.bytes = readFile(file, &r.why);
    return r;
}

// A failure still calls the requester, with a null image or an empty optional, after its line has
// gone to the trace.
void Assets::finish(const Pending& p, const Result& r) {
    if (p.image) {
        if (!r.note.isEmpty()) trace_.write(QStringLiteral("picture %1 %2").arg(p.rel, r.note));
        if (r.image.isNull()) trace_.write(QStringLiteral("cannot load picture %1: %2").arg(p.rel, r.why));
        if (p.imageDone) p.imageDone(r.image);
    } else {
        if (!r.bytes) trace_.write(QStringLiteral("cannot load file %1: %2").arg(p.rel, r.why));
        if (p.bytesDone) p.bytesDone(r.bytes);
    }
}

void Assets::start(Pending p) {
    if (mode_ == Mode::Manual) {
        pending_.push_back(std::move(p));
        return;
    }
    auto shared = std::make_shared<Pending>(std::move(p));
    std::weak_ptr<Assets*> alive = alive_;
    Scheduler* sched = &scheduler_;
    // Root and size limit are read here, on the calling thread, so a later setRoot() does not
    // touch a load already started.
    const QString root = root_;
    const QSize shownLimit = maxShown();
    const Scope scope = shared->scope;
    auto decoding = decoding_;
    // Counted from queueing, not from the first byte read, so that Host::run() also waits for
    // loads that have no thread yet.
    ++*decoding;
    // A load whose scope has closed before its turn on a decoding thread
    // (its screen was left, its loader took a newer picture) is not read.
    auto wanted = std::make_shared<std::atomic<bool>>(true);
    scope.onClose([wanted] { *wanted = false; });
    pool_->start([this, shared, alive, sched, root, shownLimit, scope, wanted, decoding] {
        // Looked at once, before the work begins. A load that is past this point is decoded to the
        // end even if its scope closes meanwhile.
        if (!*wanted) {
            --*decoding;
            return;
        }
        // The pool is waited for before the Assets go, so `this` is alive here.
        auto result = std::make_shared<Result>(perform(root, shared->rel, shared->image, shownLimit));
        sched->post(scope, [shared, result, alive] {
            if (auto a = alive.lock(); a && *a) (*a)->finish(*shared, *result);
        });
        // Lowered after the post: in the other order Host::run() could see no decoding and nothing
        // posted while a result was still on its way.
        --*decoding;
    });
}

// Serves the first match from the front, the oldest. The entry is erased before its completion
// runs, since that may request the same path again and change the queue. The result is delivered
// at once, along with whatever else was posted, so the completion has run by the time this
// returns.
bool Assets::take(const QString& rel, bool succeed) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->rel != rel) continue;
        Pending p = std::move(*it);
        pending_.erase(it);
        Result r;
        if (succeed) {
            // Its completion could not run, and it is not decoded either.
            if (p.scope.isOpen()) r = perform(root_, p.rel, p.image, maxShown());
        } else {
            r.why = QStringLiteral("load failed");
        }
        std::weak_ptr<Assets*> alive = alive_;
        scheduler_.post(p.scope, [p, r, alive] {
            if (auto a = alive.lock(); a && *a) (*a)->finish(p, r);
        });
        scheduler_.deliverPosted();
        return true;
    }
    return false;
}

// The path is made absolute now, so a later change of the working directory does not move the
// tree. Loads held in manual mode use the root current at their delivery.
void Assets::setRoot(const QString& dir) {
    root_ = QFileInfo(dir).absoluteFilePath();
    cache_.clear();
}

QString Assets::resolve(const QString& rel, QString* why) const { return resolveIn(root_, rel, why); }

// Held loads are discarded without a completion, also when the mode stays the same.
void Assets::setMode(Mode m) {
    mode_ = m;
    pending_.clear();
}

void Assets::requestImage(const QString& rel, const Scope& scope, ImageDone done) {
    const QUrl url(rel);
    WebPictures* web = webPictures_ ? webPictures_() : nullptr;
    // This way bypasses start(), so manual mode does not hold such a load and decoding() does not
    // count it. Without a web service the address goes on to start() and is refused for its colon.
    if (web && WebClient::isWebAddress(url)) {
        web->fetch(url, scope, [done = std::move(done)](const QImage& img, const QString&) {
            if (done) done(img);
        });
        return;
    }
    start(Pending{rel, scope, true, std::move(done), {}});
}

void Assets::requestBytes(const QString& rel, const Scope& scope, BytesDone done) {
    start(Pending{rel, scope, false, {}, std::move(done)});
}

QStringList Assets::pending() const {
    QStringList l;
    for (const auto& p : pending_) l << p.rel;
    return l;
}

bool Assets::deliver(const QString& rel) { return take(rel, true); }
bool Assets::fail(const QString& rel) { return take(rel, false); }

// Also delivers what the completions request on the way: with two loads held and the first asking
// for a third, it returns 3.
int Assets::deliverAll() {
    int n = 0;
    while (!pending_.empty()) {
        take(pending_.front().rel, true);
        ++n;
    }
    return n;
}

void Assets::dropPending() { pending_.clear(); }

// Blocks the caller for reading and decoding, whatever the mode; a failure is traced and gives a
// null image.
QImage Assets::libraryImage(const QString& rel) {
    QString why, note;
    const QString file = resolve(rel, &why);
    QImage img = file.isEmpty() ? QImage() : decodeFile(file, maxShown(), cache_, &why, &note);
    if (!note.isEmpty()) trace_.write(QStringLiteral("picture %1 %2").arg(rel, note));
    if (img.isNull()) trace_.write(QStringLiteral("cannot load picture %1: %2").arg(rel, why));
    return img;
}

// ---- PictureLoader ----------------------------------------------------------

PictureLoader::~PictureLoader() { loadScope_.close(); }

// Closing the old scope is what overtakes the load in flight. The picture on show stays until the
// new result arrives, good or bad.
void PictureLoader::load(const QString& rel) {
    request_ = rel;
    loadScope_.close();
    loadScope_ = Scope::open();
    const Scope scope = loadScope_;
    // Weak, so a pending load does not keep a discarded loader alive. The loader must already be
    // owned by a shared_ptr when load() is called.
    std::weak_ptr<PictureLoader> self = std::static_pointer_cast<PictureLoader>(shared_from_this());
    assets_->requestImage(rel, scope, [self, scope](const QImage& img) {
        auto me = self.lock();
        if (!me) return;
        // Taken out before the result is looked at, so a failed load leaves the loader empty
        // instead of showing the previous picture.
        if (me->picture_) me->removeChild(me->picture_);
        me->picture_.reset();
        if (img.isNull()) {
            me->notices_.dispatch(PictureLoadError(QString::fromLatin1(PictureLoadError::IO_ERROR), me->request_,
                                                   QStringLiteral("cannot load picture")));
            return;
        }
        me->picture_ = std::make_shared<Picture>(img);
        me->addChild(me->picture_);
        // Iterates over a copy, because a handler may call onLoaded() and reallocate the list. One
        // added that way is first called for the next picture.
        auto fns = me->loadedFns_;
        for (auto& [s, fn] : fns)
            if (s.isOpen() && fn) fn();
        // A handler above may have started the next load already.
        if (scope.isOpen()) me->notices_.dispatch(PictureLoaded(img, me->request_));
    });
}

// request() still names the last path afterwards.
void PictureLoader::unload() {
    loadScope_.close();
    if (picture_) removeChild(picture_);
    picture_.reset();
}

void PictureLoader::onLoaded(const Scope& scope, std::function<void()> fn) {
    loadedFns_.emplace_back(scope, std::move(fn));
}

// ---- XML --------------------------------------------------------------------

bool XmlElement::hasAttribute(const QString& n) const {
    for (const auto& [k, v] : attributes)
        if (k == n) return true;
    return false;
}

// The fallback stands in only for an absent attribute; one present but empty gives an empty
// string.
QString XmlElement::attribute(const QString& n, const QString& fallback) const {
    for (const auto& [k, v] : attributes)
        if (k == n) return v;
    return fallback;
}

// The pointers lead into this element's own children, so they hold only while it lives and its
// children are not changed.
std::vector<const XmlElement*> XmlElement::childrenNamed(const QString& n) const {
    std::vector<const XmlElement*> out;
    for (const auto& c : children)
        if (c.name == n) out.push_back(&c);
    return out;
}

// Each step replaces the current set with its matching children, in document order. "a/b" over two
// a elements with two b each gives four results. An empty path gives this element itself, and
// doubled slashes are ignored.
std::vector<const XmlElement*> XmlElement::select(const QString& path) const {
    std::vector<const XmlElement*> cur{this};
    for (const QString& step : path.split(u'/', Qt::SkipEmptyParts)) {
        std::vector<const XmlElement*> next;
        for (const XmlElement* e : cur)
            for (const XmlElement* c : e->childrenNamed(step)) next.push_back(c);
        cur = std::move(next);
    }
    return cur;
}

// Open elements wait on a stack, and an end tag moves the finished one into its parent. For
// <a><b/></a>, b goes into a, then a leaves the stack empty and becomes the root.
std::optional<XmlElement> parseXml(const QByteArray& data, QString* error) {
    auto failWith = [error](const QString& e) -> std::optional<XmlElement> {
        if (error) *error = e;
        return std::nullopt;
    };
    QByteArray bytes = data;
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QXmlStreamReader r(bytes);
    std::vector<XmlElement> stack;
    std::optional<XmlElement> root;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::DTD:
            return failWith(QStringLiteral("document type declarations are not accepted"));
        case QXmlStreamReader::EntityReference:
            return failWith(QStringLiteral("entity references are not accepted"));
        case QXmlStreamReader::StartElement: {
            if (root) return failWith(QStringLiteral("content after the root element"));
            XmlElement e;
            // Elements keep only their local name, attributes their prefix too: x:item is stored
            // as "item", but x:href as "x:href".
            e.name = r.name().toString();
            for (const auto& a : r.attributes()) {
                // Checked before the value is copied; the name in the message is cut to 64
                // characters, as it may be just as long.
                if (a.value().size() > kMaxAttributeChars)
                    return failWith(QStringLiteral("attribute %1 longer than %2 characters").arg(a.qualifiedName().left(64).toString()).arg(kMaxAttributeChars));
                e.attributes.emplace_back(a.qualifiedName().toString(), a.value().toString());
            }
            stack.push_back(std::move(e));
            // 64 levels pass, the 65th is refused. Nested elements are destroyed recursively, so
            // unbounded depth could exhaust the call stack.
            if (stack.size() > 64) return failWith(QStringLiteral("elements nested too deep"));
            break;
        }
        case QXmlStreamReader::EndElement: {
            XmlElement e = std::move(stack.back());
            stack.pop_back();
            if (stack.empty())
                root = std::move(e);
            else
                stack.back().children.push_back(std::move(e));
            break;
        }
        case QXmlStreamReader::Characters:
            // Pieces around child elements are joined: <a>x<b/>y</a> gives a the text "xy".
            // Whitespace between tags is kept.
            if (!stack.empty()) stack.back().text += r.text();
            break;
        default:
            break;
        }
    }
    // Tested before the root, so a document that breaks after its closing root tag is refused even
    // though a tree was built.
    if (r.hasError()) return failWith(r.errorString());
    if (!root) return failWith(QStringLiteral("no root element"));
    return root;
}

}  // namespace plat
