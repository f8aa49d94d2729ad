// A broken asset tree and the walk over it: shared by the tests of broken
// pictures and of broken lists, which run side by side.
#pragma once

#include "app.h"
#include "monkey.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace broken {

inline constexpr QRgb kSecret = 0xFF123456;  // the colour of a picture outside the tree

// A copy of the tree made of hard links (a copy where the file system can't
// link): quick, and safe as long as files are only ever replaced, never
// written through (see overwrite).
inline void copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString target = to + "/" + QDir(from).relativeFilePath(f);
        QDir().mkpath(QFileInfo(target).path());
        if (::link(QFile::encodeName(f).constData(), QFile::encodeName(target).constData()) != 0) QFile::copy(f, target);
    }
}

inline void forEachFile(const QString& root, const QStringList& patterns, const std::function<void(const QString&)>& fn) {
    QDirIterator it(root, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) fn(it.next());
}

// Replaces the file by a new one: the old name may be a link into the
// build's own asset tree, which must stay as it is.
inline void overwrite(const QString& path, const QByteArray& data) {
    QFile::remove(path);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

inline QString listPath(const QString& root, bool quiz) {
    return root + (quiz ? "/Quiz_Game/quiz.xml" : "/FillWord_Game/fillword.xml");
}

// A list with every picture path replaced by `hostile`.
inline QByteArray hostileList(bool quiz, const QString& hostile) {
    QByteArray out = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<GALLERY>\n";
    const char* words[] = {"apple", "banana", "cat", "dog", "elephant", "fish", "grapes", "house", "ice cream", "kite", "lion", "monkey"};
    for (int i = 0; i < 12; ++i) {
        const QString w = words[i];
        if (quiz)
            out += QString("<QUIZ Q=\"%1\" A=\"0,%2,Zebra,Sun\" NAME=\"x\"/>\n").arg(hostile.toHtmlEscaped(), w).toUtf8();
        else
            out += QString("<QUIZ Q=\"%1\" P=\"%2\" NAME=\"x\"/>\n").arg(w, hostile.toHtmlEscaped()).toUtf8();
    }
    return out + "</GALLERY>\n";
}


// Opens every screen by its menu handlers, then lets the monkey loose on it.
inline void exercise(const QString& root, int events, QStringList mustTrace = {}) {
    for (int screen = 0; screen < 7; ++screen) {
        testing::Harness h(root);
        auto app = learning::startApp(h.host());
        h.settle();
        const plat::PointerEvent e;
        switch (screen) {
        case 0: app->menus.gotoWORD_Page(e); break;
        case 1: app->menus.gotoPAINT_Page(e); break;
        default:
            app->menus.gotoGAME_Page(e);
            h.settle();
            if (screen == 2) break;
            if (screen == 3) app->menus.gotoMATCHING_Page(e);
            if (screen == 4) app->menus.gotoFILL_WORD_Page(e);
            if (screen == 5) app->menus.gotoQUESTION_Page(e);
            if (screen == 6) app->menus.gotoJIGSAW_Page(e);
            break;
        }
        const QString scene = app->currentScene();
        testing::Monkey monkey(h, *app, 1000 + screen);
        monkey.setFaultMarkers({"Error"});
        const auto r = monkey.run(events);
        QVERIFY2(r.ok, qPrintable(QString("%1, screen %2 (%3), event %4: %5").arg(root).arg(screen).arg(scene).arg(r.failedAt).arg(r.failure)));
        const QImage shot = h.render();
        for (int y = 0; y < shot.height(); y += 4)
            for (int x = 0; x < shot.width(); x += 4)
                QVERIFY2(shot.pixel(x, y) != kSecret, "a picture from outside the asset tree shows");
        for (const QString& t : mustTrace)
            if (h.traced(t)) mustTrace.removeAll(t);
    }
    QVERIFY2(mustTrace.isEmpty(), qPrintable("no trace line of: " + mustTrace.join(", ")));
}


}  // namespace broken
