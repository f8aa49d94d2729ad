// The settings file of both apps and the plain store's files: whatever is on
// disk is read without harm, and a value is named as malformed or kept.
#include "fuzz_common.h"

#include "appsettings.h"
#include "file_local_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    const QByteArray bytes = fuzzBytes(data, size);
    const QString ini = dir.filePath(QStringLiteral("peer-map.ini"));
    {
        QFile f(ini);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QStringList report;
    const auto s = appcfg::AppSettings::load(appcfg::App::PeerMap, ini, &report);
    (void)s.value(appcfg::key::RendezvousKey);
    (void)appcfg::isServiceUrl(QString::fromUtf8(bytes));
    (void)appcfg::isRendezvousKey(QString::fromUtf8(bytes));

    // The plain store keeps one file per store in its folder.
    const QString stores = dir.filePath(QStringLiteral("stores"));
    QDir().mkpath(stores);
    for (const QString& name : QDir(stores).entryList(QDir::Files)) QFile::remove(QDir(stores).filePath(name));
    {
        QFile f(QDir(stores).filePath(QStringLiteral("fbsession.json")));
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    plat::FileLocalStore store(stores);
    for (const QString& k : store.keys(QStringLiteral("fbsession"))) (void)store.value(QStringLiteral("fbsession"), k);
    store.setValue(QStringLiteral("fbsession"), QStringLiteral("uid"), QStringLiteral("1001"));
    FUZZ_CHECK(store.value(QStringLiteral("fbsession"), QStringLiteral("uid")) == std::optional<QString>(QStringLiteral("1001")));
    return 0;
}
