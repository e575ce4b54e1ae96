// The small dialogs that ask for the number of a program slot: an edit that opens on "1" and an OK
// that takes only a whole number in range, with the usual integer and range messages. Cancel, Escape
// and the close box give -1.
#pragma once

#include <QDialog>

class QLineEdit;

namespace vorix {

class Prompter;
class StageHost;

inline const char* const kEnterProgramInteger = "Please enter an integer.";

class CProgramNumberDlg : public QDialog {
    Q_OBJECT
public:
    QLineEdit* edit() const { return m_edit; }

    int m_nProgram = -1;

public slots:
    void accept() override;
    void reject() override;

protected:
    CProgramNumberDlg(Prompter& prompter, const QString& caption, const QString& prompt, int editId,
                      int lowest, int highest, QWidget* parent);
    void showEvent(QShowEvent* event) override;

private:
    Prompter& m_prompter;
    QLineEdit* m_edit = nullptr;
    int m_lowest;
    int m_highest;
};

// "Program Destination": the slot a download goes to, 1..10.
class CProgramDestDlg : public CProgramNumberDlg {
    Q_OBJECT
public:
    explicit CProgramDestDlg(Prompter& prompter, QWidget* parent = nullptr);
};

// "Select Controller Program": the slot to run, 0..10 (0 is let through and probed like the others).
// The choice goes straight to the stage's selection; Cancel clears it.
class CSelectProgramDlg : public CProgramNumberDlg {
    Q_OBJECT
public:
    CSelectProgramDlg(StageHost& host, Prompter& prompter, QWidget* parent = nullptr);

    void done(int result) override;

private:
    StageHost& m_host;
};

}  // namespace vorix
