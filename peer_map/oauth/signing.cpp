/*
 * Turns a request's method, address and parameters into an HMAC-SHA1 signature and the query text
 * that carries it. sign encodes raw names and values and passes them to signEncoded, which sorts,
 * joins and hashes them. Names and values already encoded must go straight to signEncoded, since a
 * second pass would turn "%20" into "%2520".
 */
#include "signing.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <algorithm>

namespace oauth {

QString percentEncode(const QString& s) {
    // Qt's default set of characters kept as they are is exactly RFC 3986's
    // unreserved set, and it writes upper-case hex digits.
    return QString::fromLatin1(s.toUtf8().toPercentEncoding());
}

QString percentDecode(const QString& s) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(s.toUtf8()));
}

QString Signed::query() const {
    // Base64 can hold "+", "/" and "=", which have to be encoded inside a query.
    return parameterText + QStringLiteral("&oauth_signature=") + percentEncode(signature);
}

Signed sign(const QString& method, const QString& url, const Params& params, const QString& consumerSecret,
            const QString& tokenSecret) {
    Params encoded;
    encoded.reserve(params.size());
    for (const auto& [name, value] : params) encoded.append({percentEncode(name), percentEncode(value)});
    return signEncoded(method, url, std::move(encoded), consumerSecret, tokenSecret);
}

Signed signEncoded(const QString& method, const QString& url, Params encoded, const QString& consumerSecret,
                   const QString& tokenSecret) {
    // Encoded texts are plain ASCII, so comparing QStrings compares byte values.
    std::stable_sort(encoded.begin(), encoded.end(), [](const auto& a, const auto& b) {
        // For example, b=1, a=2, a=1 is joined as "a=1&a=2&b=1".
        if (a.first != b.first) return a.first < b.first;
        return a.second < b.second;
    });
    QStringList pairs;
    for (const auto& [name, value] : encoded) {
        if (name == QLatin1String("_method")) continue;
        pairs.append(name + u'=' + value);
    }
    Signed out;
    out.parameterText = pairs.join(u'&');
    // The joined text is encoded once more as a whole, so "a=1&b=2" enters the base string as
    // "a%3D1%26b%3D2".
    out.baseString = method.toUpper() + u'&' + percentEncode(url) + u'&' + percentEncode(out.parameterText);
    // The "&" stays even when the token secret is empty, as it is for the request-token step.
    const QString key = percentEncode(consumerSecret) + u'&' + percentEncode(tokenSecret);
    const QByteArray digest =
        QMessageAuthenticationCode::hash(out.baseString.toUtf8(), key.toUtf8(), QCryptographicHash::Sha1);
    out.signature = QString::fromLatin1(digest.toBase64());
    return out;
}

QString randomNonce() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Leaves out the terminating null, so bounded(62) picks an index from 0 to 61.
    constexpr int kSize = sizeof(kAlphabet) - 1;
    QString nonce;
    nonce.reserve(32);
    auto* rng = QRandomGenerator::system();
    for (int i = 0; i < 32; ++i) nonce.append(QLatin1Char(kAlphabet[rng->bounded(kSize)]));
    return nonce;
}

}  // namespace oauth
