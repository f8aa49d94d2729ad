// The list of files assetgen draws, split into independent jobs that run on
// worker threads.
#pragma once

#include "content.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <vector>

class QPainter;

class Output {
public:
    explicit Output(QString root) : m_root(std::move(root)) {}
    // Saves as PNG or JPEG, chosen by the file's extension.
    void image(const QImage &img, const QString &relPath);
    void bytes(const QByteArray &data, const QString &relPath);
    void copy(const QString &source, const QString &relPath);
    void fail(const QString &message);
    QStringList errors() const;
    int written() const;

private:
    QString prepare(const QString &relPath);
    QString m_root;
    mutable std::mutex m_mutex;
    QStringList m_errors;
    int m_written = 0;
};

using Job = std::function<void(Output &)>;
using Jobs = std::vector<Job>;

void addBackgroundJobs(Jobs &jobs);
void addButtonJobs(Jobs &jobs);
void addLineArtJobs(Jobs &jobs);
void addPictureJobs(Jobs &jobs, const QVector<Word> &words);

// Colouring picture `index` (1..10) drawn in its own 706 x 527 space with
// outlines of the given width.
void drawLineArt(QPainter &p, int index, qreal penWidth);
inline constexpr int kLineArtCount = 10;
inline constexpr int kLineArtW = 706;
inline constexpr int kLineArtH = 527;
