// The plain and the encrypted store in memory. A test can make writes fail
// (a full disk, a locked keyring).
#pragma once

#include "core.h"
#include "device/encrypted_store.h"
#include "device/local_store.h"

#include <QHash>
#include <QMap>

namespace testing {

// Keeps the entries of two key-value stores in memory, found by store name and key. The plain
// store answers through its return values. The encrypted one reads or changes its data during the
// call too, but posts the answer to the scheduler under the caller's scope. Their failure switches
// are read at each call, so a test can flip them midway.
class FakeLocalStore : public plat::LocalStore {
public:
    bool failWrites = false;
    int flushes = 0;

    // A missing entry gives nullopt, which keeps it apart from an entry that holds an empty
    // string.
    std::optional<QString> value(const QString& store, const QString& key) const override {
        const auto s = data_.constFind(store);
        if (s == data_.cend() || !s->contains(key)) return std::nullopt;
        return s->value(key);
    }
    bool setValue(const QString& store, const QString& key, const QString& value) override {
        if (!isStoreName(store)) return false;
        // Memory changes before the switch is consulted: with failWrites on, the call returns
        // false, yet value() finds the new text.
        data_[store][key] = value;
        return !failWrites;
    }
    bool remove(const QString& store, const QString& key) override {
        if (!isStoreName(store)) return false;
        data_[store].remove(key);
        return !failWrites;
    }
    // QMap keeps the keys sorted, and an unknown store gives an empty list.
    QStringList keys(const QString& store) const override { return data_.value(store).keys(); }
    bool flush(const QString& store) override {
        ++flushes;
        return isStoreName(store) && !failWrites;
    }

private:
    QHash<QString, QMap<QString, QString>> data_;
};

class FakeEncryptedStore : public plat::EncryptedStore {
public:
    explicit FakeEncryptedStore(plat::Scheduler& s) : sched_(s) {}

    bool failing = false;  // every operation fails, as a locked keyring does

    void read(const QString& store, const QString& key, const plat::Scope& scope, ReadDone done) override {
        // No value and no error means there is no such entry; no value with an error means the
        // read failed.
        std::optional<QString> v;
        QString err;
        if (failing) err = QStringLiteral("keyring locked");
        else if (data_.contains({store, key})) v = data_.value({store, key});
        // The answer is fixed here, so a write made before delivery does not alter it.
        sched_.post(scope, [done, v, err] { done(v, err); });
    }
    void write(const QString& store, const QString& key, const QString& value, const plat::Scope& scope,
               WriteDone done = {}) override {
        if (!failing) data_[{store, key}] = value;
        report(scope, done);
    }
    void remove(const QString& store, const QString& key, const plat::Scope& scope, WriteDone done = {}) override {
        if (!failing) data_.remove({store, key});
        report(scope, done);
    }

    // What the keyring holds, for a test to look at or to seed.
    QMap<QPair<QString, QString>, QString>& contents() { return data_; }

private:
    void report(const plat::Scope& scope, const WriteDone& done) {
        if (!done) return;
        // Taken now, so flipping `failing` before delivery does not change the outcome of a write
        // already made.
        const bool ok = !failing;
        sched_.post(scope, [done, ok] { done(ok, ok ? QString() : QStringLiteral("keyring locked")); });
    }

    plat::Scheduler& sched_;
    QMap<QPair<QString, QString>, QString> data_;
};

}  // namespace testing
