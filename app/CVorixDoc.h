// The document of the stage window. It holds no data of its own: New, Open and Save work on empty
// documents, and the files opened or saved are remembered in the recent-file list of the settings
// store under "Local AppWizard-Generated Applications".
#pragma once

#include <QObject>
#include <QStringList>

class QWidget;

namespace vorix {

class Prompter;

class CVorixDoc : public QObject {
    Q_OBJECT
public:
    static constexpr int kRecentFileCount = 8;
    // The settings store of the recent-file list: organisation and application name.
    static constexpr const char* kStoreOrganization = "Local AppWizard-Generated Applications";
    static constexpr const char* kStoreApplication = "Vorix";

    explicit CVorixDoc(Prompter& prompter, QObject* parent = nullptr);

    void OnNewDocument();
    // Asks for a file and opens it; nothing in the stage window changes.
    bool OnOpenDocument(QWidget* owner);
    // Opens a named file (from the command line or dropped on the window). A file that cannot be
    // read is reported to the user and leaves the document as it was.
    bool OpenDocumentFile(const QString& path, QWidget* owner);
    // Saves the (empty) document, asking for a name the first time.
    bool OnSaveDocument(QWidget* owner);

    QString pathName() const { return path_; }
    QStringList recentFiles() const;

private:
    void addRecentFile(const QString& path);

    Prompter& prompter_;
    QString path_;
};

}  // namespace vorix
