/*
 * Turns the position book into its JSON file and back, and keeps the file and the in-memory book
 * in step. parsePositionBook checks the document's shape, reads each entry with readEntry and
 * hands them all to PositionBook::append, so names follow the book's own rules and any problem
 * makes the whole file Damaged. loadPositionBook moves a damaged file aside under a name from
 * freeName, and damagedBookText words the outcome for the user. KeptPositionBook runs each edit on
 * a copy that is saved before it replaces the book; calling change before load starts from an
 * empty book, and its save replaces whatever the file held.
 */
#include "PositionBookFile.h"

#include "settings/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <climits>

namespace vorix {

namespace {

BookLoadResult damaged(const QString& problem)
{
    // Every failure carries an empty book, so a caller that ignores the status never sees a partly
    // read one.
    return BookLoadResult{BookLoad::Damaged, PositionBook{}, problem, {}};
}

// An entry of the file, or what is wrong with it.
std::optional<BookEntry> readEntry(const QJsonValue& value, QString* problem)
{
    if (!value.isObject()) {
        *problem = QStringLiteral("is not an object");
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    BookEntry entry;
    // All three text fields are checked before any is read, so the problem names the first missing
    // key in this order.
    for (const char* key : {"name", "note", "marked_utc"}) {
        if (!object.value(QLatin1String(key)).isString()) {
            *problem = QStringLiteral("\"%1\" is missing or not a text").arg(QLatin1String(key));
            return std::nullopt;
        }
    }
    entry.name = object.value(QLatin1String("name")).toString();
    entry.note = object.value(QLatin1String("note")).toString();
    // Names are neither trimmed nor checked here; append does both in parsePositionBook.
    entry.marked = bookTimeFromText(object.value(QLatin1String("marked_utc")).toString());
    if (!entry.marked.isValid()) {
        *problem = QStringLiteral("\"marked_utc\" is not a time such as 2026-12-18T01:02:03.456Z");
        return std::nullopt;
    }
    // The two arrays pair each axis with its key, so one loop reads and reports all three.
    int32_t* axes[] = {&entry.um.X, &entry.um.Y, &entry.um.Z};
    const char* keys[] = {"x_um", "y_um", "z_um"};
    for (int i = 0; i < 3; ++i) {
        const std::optional<int32_t> um = wholeInt32(object.value(QLatin1String(keys[i])));
        if (!um) {
            *problem =
                QStringLiteral("\"%1\" is missing or not a whole number of micrometres in the 32-bit range")
                    .arg(QLatin1String(keys[i]));
            return std::nullopt;
        }
        *axes[i] = *um;
    }
    return entry;
}

// The first name not yet taken among path + suffix, path + suffix + "-2", "-3", ...
QString freeName(const QString& base)
{
    QString name = base;
    // exists() follows symbolic links and is false for a dangling one, so isSymLink is checked too
    // and a link is never renamed over. If base is taken, base-2 is tried, then base-3, and so on.
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = base + QStringLiteral("-%1").arg(n);
    return name;
}

}  // namespace

QString positionBookFilePath()
{
    // Depends on the working folder at the moment of the call, so a later change of folder changes
    // the path.
    return QDir::currentPath() + QLatin1Char('/') + QLatin1String(kPositionBookFileName);
}

BookLoadResult parsePositionBook(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return damaged(
            QStringLiteral("it is not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        return damaged(QStringLiteral("it is not a JSON object"));
    const QJsonObject top = document.object();
    const QJsonValue version = top.value(QLatin1String("version"));
    // JSON numbers are doubles, so 1 and 1.0 both pass; 2, or "1" as text, do not.
    if (!version.isDouble() || version.toDouble() != kPositionBookVersion)
        return damaged(QStringLiteral("its \"version\" is not %1").arg(kPositionBookVersion));
    if (!top.value(QLatin1String("positions")).isArray())
        return damaged(QStringLiteral("it has no \"positions\" list"));
    const QJsonArray positions = top.value(QLatin1String("positions")).toArray();
    // Set up as Loaded; every failure below returns a fresh damaged result instead.
    BookLoadResult result{BookLoad::Loaded, {}, {}, {}};
    QList<BookEntry> entries;
    entries.reserve(positions.size());
    for (qsizetype i = 0; i < positions.size(); ++i) {
        QString problem;
        std::optional<BookEntry> entry = readEntry(positions[i], &problem);
        if (!entry)
            return damaged(QStringLiteral("position %1: %2").arg(i + 1).arg(problem));
        entries.append(std::move(*entry));
    }
    // Names are checked as the book checks them, each against those before it.
    qsizetype bad = 0;
    // append trims names, converts times to UTC and refuses all of them on the first bad name; bad
    // indexes entries, which holds every position in file order, so bad + 1 is the position in the
    // file.
    if (BookAnswer added = result.book.append(entries, &bad); !added.accepted())
        return damaged(QStringLiteral("position %1: %2").arg(bad + 1).arg(added.refusal));
    return result;
}

QByteArray formatPositionBook(const PositionBook& book)
{
    QJsonArray positions;
    for (const BookEntry& entry : book.entries()) {
        positions.append(QJsonObject{{QStringLiteral("name"), entry.name},
                                     {QStringLiteral("x_um"), entry.um.X},
                                     {QStringLiteral("y_um"), entry.um.Y},
                                     {QStringLiteral("z_um"), entry.um.Z},
                                     {QStringLiteral("note"), entry.note},
                                     {QStringLiteral("marked_utc"), bookTimeText(entry.marked)}});
    }
    // The version written is the only one parsePositionBook accepts.
    const QJsonObject top{{QStringLiteral("version"), kPositionBookVersion},
                          {QStringLiteral("positions"), positions}};
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

bool savePositionBook(const QString& path, const PositionBook& book)
{
    return writeWholeFile(path, formatPositionBook(book));
}

BookLoadResult loadPositionBook(const QString& path, const QDateTime& now)
{
    QFile file(path);
    // The default result has status Missing, an empty book and no problem.
    if (!file.exists())
        return {};
    BookLoadResult result;
    if (!file.open(QIODevice::ReadOnly))
        result = damaged(QStringLiteral("it cannot be read (%1)").arg(file.errorString()));
    else
        result = parsePositionBook(file.readAll());
    // Closed before the rename below, since an open file may not be renamable on some platforms.
    file.close();
    if (result.status != BookLoad::Damaged)
        return result;
    // Kept, not overwritten by the next save: the user may still want what it holds.
    const QString aside =
        freeName(path + QStringLiteral(".damaged-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // If the rename fails, keptAside stays empty and the file is still at path, where the next
    // save replaces it; damagedBookText tells the user which case it was.
    if (QFile::rename(path, aside))
        result.keptAside = aside;
    return result;
}

QString damagedBookText(const QString& path, const BookLoadResult& loaded)
{
    QString text = QStringLiteral("The book of positions %1 could not be read: %2.")
                       .arg(QDir::toNativeSeparators(path), loaded.problem);
    if (!loaded.keptAside.isEmpty())
        text += QStringLiteral(" It was kept as %1, and the book starts empty.")
                    .arg(QDir::toNativeSeparators(loaded.keptAside));
    else
        text += QStringLiteral(
            " It could not be moved aside; the book starts empty, and the next change "
            "will replace the file.");
    return text;
}

BookLoadResult KeptPositionBook::load(const QDateTime& now)
{
    BookLoadResult loaded = loadPositionBook(path_, now);
    // Replaced even when the file was damaged, so the book then starts empty.
    book_ = loaded.book;
    return loaded;
}

BookAnswer KeptPositionBook::change(const std::function<BookAnswer(PositionBook&)>& edit)
{
    // The edit works on a copy; book_ stays untouched until the file has been written.
    PositionBook changed = book_;
    BookAnswer answer = edit(changed);
    // A refused edit, or one that left the book equal (entries and undo slot alike), returns
    // without writing.
    if (!answer.accepted() || changed == book_)
        return answer;
    // On a failed write the copy is dropped and the edit's own answer gives way to the disk
    // refusal.
    if (!savePositionBook(path_, changed))
        return BookAnswer::refused(
            QStringLiteral("The book of positions could not be written to %1 (is the disk "
                           "full or the folder read-only?); nothing was changed.")
                .arg(QDir::toNativeSeparators(path_)));
    book_ = std::move(changed);
    return answer;
}

}  // namespace vorix
