// Typed events dispatched by their type text ("userAdded", "call_status").
//
// A listener is registered for one type under a scope: once the scope is
// closed it is never called again and is dropped at the next chance, so a
// screen that is left needs no unlisten of its own. Dispatch is synchronous
// and runs the listeners in the order they were added. A listener removed
// during a dispatch is not called afterwards in it; one added during a
// dispatch is first called by the next one.
#pragma once

#include "core.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace plat {

// What every event carries: its type text and two flags, both false unless
// given. Events of the apps derive from it and add their own fields.
class Event {
public:
    explicit Event(QString type, bool bubbles = false, bool cancelable = false)
        : type_(std::move(type)), bubbles_(bubbles), cancelable_(cancelable) {}
    virtual ~Event() = default;
    Event(const Event&) = default;
    Event& operator=(const Event&) = default;

    const QString& type() const { return type_; }
    bool bubbles() const { return bubbles_; }
    bool cancelable() const { return cancelable_; }

private:
    QString type_;
    bool bubbles_;
    bool cancelable_;
};

using ListenerId = std::uint64_t;

class EventSource {
public:
    using Listener = std::function<void(const Event&)>;

    EventSource();
    virtual ~EventSource();
    EventSource(const EventSource&) = delete;
    EventSource& operator=(const EventSource&) = delete;

    ListenerId listen(const QString& type, const Scope& scope, Listener fn);

    // A listener for events of class E only; an event of that type text but
    // of another class passes it by.
    template <class E, class F>
    ListenerId listenFor(const QString& type, const Scope& scope, F fn) {
        return listen(type, scope, [fn = std::move(fn)](const Event& e) {
            if (const auto* typed = dynamic_cast<const E*>(&e)) fn(*typed);
        });
    }

    void unlisten(ListenerId id);
    // Listeners of that type whose scope is still open.
    int listenerCount(const QString& type) const;
    bool hasListener(const QString& type) const { return listenerCount(type) > 0; }

    // Calls the listeners of e.type() now. The source may be destroyed by a
    // listener; the dispatch then ends there.
    void dispatch(const Event& e);

private:
    struct Entry {
        ListenerId id;
        Scope scope;
        Listener fn;
        bool removed = false;
    };
    using Entries = std::vector<std::shared_ptr<Entry>>;
    void prune(Entries& entries);

    std::unordered_map<QString, Entries> byType_;
    std::unordered_map<ListenerId, QString> typeOf_;
    ListenerId next_ = 1;
    int dispatching_ = 0;
    std::shared_ptr<bool> alive_;
};

}  // namespace plat
