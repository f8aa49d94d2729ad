// The bridge to the web page that hosts the app, when the app runs inside
// one: calls into the page's script, and callbacks that the page may call.
// A desktop app has no hosting page: NoPageBridge.
#pragma once

#include "core.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

namespace plat {

class PageBridge {
public:
    using Callback = std::function<void(const QVariantList& args)>;

    virtual ~PageBridge() = default;

    virtual bool available() const = 0;
    // Calls the page's function; false when there is no page, the page
    // refuses the script access or the call fails.
    virtual bool call(const QString& function, const QVariantList& args = {}, QVariant* result = nullptr) = 0;
    // Lets the page call `fn` by `name`; calls arrive on the app's thread
    // while `scope` is open. False when refused.
    virtual bool addCallback(const QString& name, const Scope& scope, Callback fn) = 0;
    // The page can no longer call it.
    virtual void removeCallback(const QString& name) = 0;
};

class NoPageBridge final : public PageBridge {
public:
    bool available() const override { return false; }
    bool call(const QString&, const QVariantList&, QVariant*) override { return false; }
    bool addCallback(const QString&, const Scope&, Callback) override { return false; }
    void removeCallback(const QString&) override {}
};

}  // namespace plat
