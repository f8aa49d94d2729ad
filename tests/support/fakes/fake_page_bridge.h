// A hosting web page played by the test: it records the app's calls, can
// refuse them, and calls the app's callbacks.
#pragma once

#include "core.h"
#include "device/page_bridge.h"

#include <QMap>

#include <vector>

namespace testing {

class FakePageBridge : public plat::PageBridge {
public:
    explicit FakePageBridge(plat::Scheduler& s) : sched_(s) {}

    bool present = true;   // false: no hosting page
    bool refusing = false; // the page refuses script access

    bool available() const override { return present; }
    bool call(const QString& function, const QVariantList& args = {}, QVariant* result = nullptr) override {
        if (!present || refusing) return false;
        calls.push_back({function, args});
        if (result) *result = results.value(function);
        return true;
    }
    bool addCallback(const QString& name, const plat::Scope& scope, Callback fn) override {
        if (!present || refusing) return false;
        callbacks_[name] = {scope, std::move(fn)};
        return true;
    }
    void removeCallback(const QString& name) override { callbacks_.remove(name); }
    bool hasCallback(const QString& name) const { return callbacks_.contains(name); }

    // The page calls the app; false when no such callback is registered.
    bool pageCalls(const QString& name, const QVariantList& args) {
        auto it = callbacks_.find(name);
        if (it == callbacks_.end()) return false;
        sched_.post(it->first, [this, name, args] {
            auto now = callbacks_.find(name);
            if (now != callbacks_.end()) now->second(args);
        });
        return true;
    }

    struct Call {
        QString function;
        QVariantList args;
    };
    std::vector<Call> calls;
    QMap<QString, QVariant> results;  // what the page's functions return

private:
    plat::Scheduler& sched_;
    QMap<QString, std::pair<plat::Scope, Callback>> callbacks_;
};

}  // namespace testing
