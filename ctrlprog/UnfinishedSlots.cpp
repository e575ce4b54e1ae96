/*
 * Keeps the set of unfinished slots in one file line such as "unfinished 3 7", read afresh on
 * every call rather than cached. mark and clear each read the whole set, change it and write it
 * back, and skip the write when nothing changes. Clearing the last slot removes the file instead
 * of leaving an empty line.
 */
#include "UnfinishedSlots.h"

#include "settings/WholeFile.h"

#include <QFile>
#include <QList>

#include <algorithm>

namespace vorix {

// One line: "unfinished" and the slot numbers, CR LF.
QSet<int> UnfinishedSlots::read()
{
    QSet<int> marked;
    QFile file(QString::fromLatin1(kUnfinishedSlotsFile));
    if (!file.open(QIODevice::ReadOnly))
        return marked;
    // Only a bounded first line counts. simplified() folds runs of spaces and the CR LF, so
    // "unfinished  3 7\r\n" splits into unfinished, 3 and 7. A file missing the keyword, or
    // missing entirely, reads as no marks, and words that are not integers are skipped.
    const QList<QByteArray> words = file.readLine(4096).simplified().split(' ');
    if (words.value(0) != "unfinished")
        return marked;
    for (qsizetype i = 1; i < words.size(); ++i) {
        bool ok = false;
        const int slot = words[i].toInt(&ok);
        if (ok)
            marked.insert(slot);
    }
    return marked;
}

void UnfinishedSlots::mark(int slot)
{
    QSet<int> marked = read();
    if (marked.contains(slot))
        return;
    marked.insert(slot);
    write(marked);
}

void UnfinishedSlots::clear(int slot)
{
    QSet<int> marked = read();
    if (!marked.remove(slot))
        return;
    // An empty set removes the file rather than writing a bare keyword.
    if (marked.isEmpty())
        QFile::remove(QString::fromLatin1(kUnfinishedSlotsFile));
    else
        write(marked);
}

void UnfinishedSlots::write(const QSet<int>& marked)
{
    // Sorted so the same set always gives the same line: {7, 3} writes "unfinished 3 7\r\n".
    QList<int> sorted(marked.begin(), marked.end());
    std::sort(sorted.begin(), sorted.end());
    QByteArray line = "unfinished";
    for (int slot : sorted)
        line += ' ' + QByteArray::number(slot);
    line += "\r\n";
    // A directory that cannot be written keeps no mark; the messages still say to download again.
    writeWholeFile(QString::fromLatin1(kUnfinishedSlotsFile), line);
}

}  // namespace vorix
