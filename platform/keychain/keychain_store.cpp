/*
 * Runs reads, writes and removals as asynchronous keyring jobs and reports each outcome through
 * the scheduler under the caller's scope. A job's finished handler holds a shared cell with the
 * scheduler's address, not the store itself. The store's destructor nulls that cell, so a job that
 * ends later finds it null and drops its result.
 */
#include "keychain_store.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>

namespace plat {

namespace {

// Job texts name the service and key at most, never the secret.
QString describe(const QKeychain::Job& job) {
    return job.errorString().isEmpty() ? QStringLiteral("keyring error %1").arg(int(job.error())) : job.errorString();
}

// The Secret Service answers a read from a locked keyring as "nothing
// there" once its unlock prompt cannot be shown. That is not an empty store:
// ask the service whether the default keyring is locked.
bool defaultKeyringLocked() {
    // A missing bus, a missing service or a failed call counts as not locked, and the read then
    // reports an absent entry.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusInterface props(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets/aliases/default"),
                         QStringLiteral("org.freedesktop.DBus.Properties"), bus);
    if (!props.isValid()) return false;
    // The call below blocks the thread that handles the finished job, so it waits two seconds at
    // most.
    props.setTimeout(2000);
    const QDBusReply<QDBusVariant> locked =
        props.call(QStringLiteral("Get"), QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked"));
    // Get wraps the property in a variant, hence the two steps to reach the bool.
    return locked.isValid() && locked.value().variant().toBool();
}

}  // namespace

KeychainStore::KeychainStore(Scheduler& scheduler, QString appName) : scheduler_(std::make_shared<Scheduler*>(&scheduler)), app_(std::move(appName)) {}

void KeychainStore::read(const QString& store, const QString& key, const Scope& scope, ReadDone done) {
    auto* job = new QKeychain::ReadPasswordJob(service(store));
    // The job deletes itself after finishing, so the store keeps no pointer to it.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, job, [sched = scheduler_, scope, done = std::move(done)](QKeychain::Job* j) {
        // An absent entry leaves both empty: no value and no error. That is how a caller tells it
        // from a keyring that failed, which comes with an error text.
        std::optional<QString> value;
        QString error;
        if (j->error() == QKeychain::NoError)
            value = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
        else if (j->error() != QKeychain::EntryNotFound)
            error = describe(*j);
        else if (defaultKeyringLocked())
            error = QStringLiteral("the keyring is locked");
        if (!*sched) return;
        (*sched)->post(scope, [done, value, error] { done(value, error); });
        (*sched)->wake();
    });
    job->start();
}

void KeychainStore::write(const QString& store, const QString& key, const QString& value, const Scope& scope,
                          WriteDone done) {
    auto* job = new QKeychain::WritePasswordJob(service(store));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(value);
    QObject::connect(job, &QKeychain::Job::finished, job, [sched = scheduler_, scope, done = std::move(done)](QKeychain::Job* j) {
        const bool ok = j->error() == QKeychain::NoError;
        const QString error = ok ? QString() : describe(*j);
        // An empty `done` is accepted: the write has run by now and only its report is skipped.
        if (!*sched || !done) return;
        (*sched)->post(scope, [done, ok, error] { done(ok, error); });
        (*sched)->wake();
    });
    job->start();
}

void KeychainStore::remove(const QString& store, const QString& key, const Scope& scope, WriteDone done) {
    auto* job = new QKeychain::DeletePasswordJob(service(store));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, job, [sched = scheduler_, scope, done = std::move(done)](QKeychain::Job* j) {
        // Nothing there to remove is a removal that worked.
        const bool ok = j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound;
        // Removing the same key twice therefore reports ok with an empty error both times.
        const QString error = ok ? QString() : describe(*j);
        if (!*sched || !done) return;
        (*sched)->post(scope, [done, ok, error] { done(ok, error); });
        (*sched)->wake();
    });
    job->start();
}

}  // namespace plat
