// The notices a picture loader sends to its done and error handlers, as
// events on its event source.
#pragma once

#include "events.h"

#include <QImage>
#include <QString>

namespace plat {

// The picture arrived.
class PictureLoaded : public Event {
public:
    static constexpr const char COMPLETE[] = "complete";

    explicit PictureLoaded(QImage picture, QString address = {})
        : Event(QString::fromLatin1(COMPLETE)), picture_(std::move(picture)), address_(std::move(address)) {}
    const QImage& picture() const { return picture_; }
    const QString& address() const { return address_; }

private:
    QImage picture_;
    QString address_;
};

// The load failed. A missing file, an unreachable address, content that is
// no picture and an address that the loader refuses are all IO_ERROR;
// SECURITY_ERROR is there for loaders that tell a refusal apart.
class PictureLoadError : public Event {
public:
    static constexpr const char IO_ERROR[] = "ioError";
    static constexpr const char SECURITY_ERROR[] = "securityError";

    PictureLoadError(QString type, QString address, QString text, bool bubbles = false, bool cancelable = false)
        : Event(std::move(type), bubbles, cancelable), address_(std::move(address)), text_(std::move(text)) {}
    const QString& address() const { return address_; }
    const QString& text() const { return text_; }

private:
    QString address_;
    QString text_;
};

}  // namespace plat
