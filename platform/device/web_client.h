// Web requests: GET and POST over http and https, answered later on the
// app's thread through the scheduler.
//
// Every request reports exactly once, unless it was cancelled or its scope
// closed first: then it reports nothing. There is no time-out.
#pragma once

#include "core.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>

namespace plat {

struct WebRequest {
    enum class Method { Get, Post };

    // Answers are read into memory; a body beyond this is not ours to take.
    static constexpr qint64 kDefaultMaxResponseBytes = 8 * 1024 * 1024;

    Method method = Method::Get;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;  // sent with POST only
    qint64 maxResponseBytes = kDefaultMaxResponseBytes;

    static WebRequest get(const QUrl& url) { return {Method::Get, url, {}, {}, kDefaultMaxResponseBytes}; }
    static WebRequest post(const QUrl& url, const QByteArray& body, const QByteArray& contentType) {
        return {Method::Post, url, {{"Content-Type", contentType}}, body, kDefaultMaxResponseBytes};
    }
};

struct WebResponse {
    int status = 0;   // the HTTP status, 0 when no answer came
    QByteArray body;  // also the body of an error status
    QString error;    // empty when the request succeeded (a status below 400)
    bool ok() const { return error.isEmpty(); }
};

using WebRequestId = std::uint64_t;

class WebClient {
public:
    using Done = std::function<void(const WebResponse&)>;

    virtual ~WebClient() = default;

    // Addresses other than http and https fail (reported later, like any
    // other failure). So does an answer larger than the request's cap.
    virtual WebRequestId send(const WebRequest& request, const Scope& scope, Done done) = 0;
    // The request is dropped and reports nothing; unknown or finished ids
    // are ignored.
    virtual void cancel(WebRequestId id) = 0;

    static bool isWebAddress(const QUrl& url) {
        const QString s = url.scheme();
        return url.isValid() && !url.host().isEmpty() && (s == QLatin1String("http") || s == QLatin1String("https"));
    }
};

}  // namespace plat
