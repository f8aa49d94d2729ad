// Microphones: the device's default microphone and what a call asks of it
// (speech coding, echo suppression). The media streams take it by its
// system id; its level is there for anyone who shows one.
#pragma once

#include "core.h"

#include <QString>

#include <memory>

namespace plat {

class Microphone {
public:
    enum class Codec { Speech, Music };  // speech: a narrow-band speech codec (Speex)

    virtual ~Microphone() = default;

    virtual QString id() const = 0;    // the system's device id
    virtual QString name() const = 0;  // for people

    virtual void setCodec(Codec codec) = 0;
    virtual Codec codec() const = 0;
    virtual void setEchoSuppression(bool on) = 0;
    virtual bool echoSuppression() const = 0;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool active() const = 0;
    // 0 to 1, the loudness of the last moment while active.
    virtual double level() const = 0;
};

class Microphones {
public:
    virtual ~Microphones() = default;
    // Null when the device has none.
    virtual std::shared_ptr<Microphone> defaultMicrophone() = 0;
};

}  // namespace plat

namespace plat {

class NoMicrophones final : public Microphones {
public:
    std::shared_ptr<Microphone> defaultMicrophone() override { return nullptr; }
};

}  // namespace plat
