/*
 * Keeps only the path of the current document and a recent-file list in `QSettings`. Opening
 * checks that the named file exists and is readable. Saving writes an empty file through
 * `QSaveFile`. Both record the absolute path at the front of the list, which is stored under keys
 * "Recent File List/File1" to "File8"; `recentFiles` reads those keys and `addRecentFile` rewrites
 * all of them.
 */
#include "CVorixDoc.h"

#include "prompt/Prompter.h"
#include "res/Resources.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

namespace vorix {

namespace {

// Each call opens a fresh store on the same organisation and application names, so separate reads
// and writes reach the same settings.
QSettings store()
{
    return QSettings(QString::fromLatin1(CVorixDoc::kStoreOrganization),
                     QString::fromLatin1(CVorixDoc::kStoreApplication));
}

}  // namespace

CVorixDoc::CVorixDoc(Prompter& prompter, QObject* parent) : QObject(parent), prompter_(prompter) {}

void CVorixDoc::OnNewDocument()
{
    // New only forgets the path, so the next Save asks for a file name again.
    path_.clear();
}

bool CVorixDoc::OnOpenDocument(QWidget* owner)
{
    const QString name = prompter_.askOpenFileName(owner, QString::fromLatin1(res::kDocumentFilter));
    if (name.isEmpty())
        return false;
    return OpenDocumentFile(name, owner);
}

bool CVorixDoc::OpenDocumentFile(const QString& path, QWidget* owner)
{
    // The document stores nothing, but a name that leads nowhere must not join the recent files.
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable()) {
        prompter_.showMessage(
            owner, QStringLiteral("Cannot open the document %1.").arg(QDir::toNativeSeparators(path)),
            QString::fromLatin1(res::kAppTitle), PromptIcon::Warning, PromptButtons::Ok);
        return false;
    }
    path_ = file.absoluteFilePath();
    addRecentFile(path_);
    return true;
}

bool CVorixDoc::OnSaveDocument(QWidget* owner)
{
    QString name = path_;
    if (name.isEmpty())
        name = prompter_.askSaveFileName(owner, QString::fromLatin1(res::kDocumentFilter));
    if (name.isEmpty())
        return false;
    QSaveFile file(name);
    // Nothing is written between open and commit, so a successful save leaves an empty file; a
    // failure returns before the path or the recent list change.
    if (!file.open(QIODevice::WriteOnly) || !file.commit())
        return false;
    path_ = name;
    addRecentFile(name);
    return true;
}

QStringList CVorixDoc::recentFiles() const
{
    QSettings settings = store();
    QStringList files;
    // Reads slots 1 to `kRecentFileCount`; empty slots are skipped, so the list can be shorter
    // than eight and has no gaps.
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString file = settings.value(QStringLiteral("Recent File List/File%1").arg(i)).toString();
        if (!file.isEmpty())
            files << file;
    }
    return files;
}

void CVorixDoc::addRecentFile(const QString& path)
{
    QStringList files = recentFiles();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Removing the path before prepending moves an existing entry to the front instead of
    // duplicating it: [a, b, c] with b added becomes [b, a, c].
    files.removeAll(absolute);
    files.prepend(absolute);
    QSettings settings = store();
    // All eight slots are written. `value(i)` gives an empty string past the end, which clears
    // slots left over from a longer list, and a ninth entry after the prepend is dropped.
    for (int i = 0; i < kRecentFileCount; ++i)
        settings.setValue(QStringLiteral("Recent File List/File%1").arg(i + 1), files.value(i));
}

}  // namespace vorix
