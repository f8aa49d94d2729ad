// What the call manager asks of the call screen: start the own and the far
// side's streams of a call, and end them. The call screen implements it; the
// manager knows nothing else of it.
#pragma once

#include "peergroup.h"

#include <QString>

#include <memory>

class CallScreen {
public:
    virtual ~CallScreen() = default;
    virtual void startLocalStream(const std::shared_ptr<plat::peer::Connection>& connection) = 0;
    virtual void startRemoteStream(const std::shared_ptr<plat::peer::Connection>& connection,
                                   const QString& peerID) = 0;
    virtual void endSession() = 0;
};
