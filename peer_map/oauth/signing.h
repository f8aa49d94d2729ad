// OAuth 1.0a request signing (HMAC-SHA1), kept free of the sign-in flow so
// the published example signatures can be checked against it directly.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace oauth {

// A request's parameters in the order they were given; names may repeat.
using Params = QList<std::pair<QString, QString>>;

// Percent-encoding for OAuth: everything but ALPHA, DIGIT and - . _ ~ is
// written as %XX (upper-case hex) of its UTF-8 bytes. Services check the
// signature against this exact form, so ! * ' ( ) are encoded too.
QString percentEncode(const QString& s);
QString percentDecode(const QString& s);

struct Signed {
    QString parameterText;  // encoded name=value pairs, sorted, joined by "&"
    QString baseString;
    QString signature;      // standard Base64 of the HMAC-SHA1 digest
    // The query to send: the parameter text plus the encoded signature.
    QString query() const;
};

// Signs `params` (raw, unencoded names and values) for `method` and `url`.
// Names and values are encoded, then sorted by name and, for equal names, by
// value. A parameter named "_method" is left out of the signature and the
// query: it only tells a service which verb a POST stands for.
Signed sign(const QString& method, const QString& url, const Params& params, const QString& consumerSecret,
            const QString& tokenSecret);

// Same, for names and values that are already percent-encoded.
Signed signEncoded(const QString& method, const QString& url, Params encoded, const QString& consumerSecret,
                   const QString& tokenSecret);

// 32 characters from [A-Za-z0-9], from the system's cryptographic source.
QString randomNonce();

}  // namespace oauth
