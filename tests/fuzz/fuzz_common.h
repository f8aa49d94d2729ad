// What every fuzz target shares: a Qt application object for the parts that
// want one, made once before the first input, and a quiet message handler
// so that millions of refusals don't fill the log.
#pragma once

#include <QByteArray>
#include <QGuiApplication>
#include <QString>

#include <cstdint>
#include <cstdlib>

#define FUZZ_INIT                                                                         \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {                        \
        static QGuiApplication* app = nullptr;                                           \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                          \
        if (!qEnvironmentVariableIsSet("FUZZ_VERBOSE"))                                   \
            qInstallMessageHandler([](QtMsgType t, const QMessageLogContext&, const QString& m) { \
                if (t == QtFatalMsg) {                                                    \
                    fprintf(stderr, "%s\n", qPrintable(m));                               \
                    abort();                                                              \
                }                                                                         \
            });                                                                           \
        if (!app) app = new QGuiApplication(*argc, *argv);                               \
        return 0;                                                                         \
    }

inline QByteArray fuzzBytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A broken promise of the code under test: abort, so both libFuzzer and the
// replay test report it with the input.
#define FUZZ_CHECK(cond)                                                         \
    do {                                                                         \
        if (!(cond)) {                                                           \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            abort();                                                             \
        }                                                                        \
    } while (0)
