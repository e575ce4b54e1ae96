#pragma once

// Each test in a temporary folder of its own, made its HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and working
// folder: what the program reads and writes by those names stays there, and nothing of the user's is
// touched. Everything is put back when the test ends.

#include <gtest/gtest.h>
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <array>
#include <utility>

namespace vorix::test {

class OwnFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid()) << "no temporary folder";
        previousFolder = QDir::currentPath();
        for (auto& [name, previous] : previousVariables) {
            previous = {qEnvironmentVariableIsSet(name), qgetenv(name)};
            qputenv(name, name == std::string("HOME") ? dir.path().toUtf8() : dir.filePath(name).toUtf8());
        }
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
    }

    void TearDown() override
    {
        QDir::setCurrent(previousFolder);
        for (const auto& [name, previous] : previousVariables) {
            if (previous.first)
                qputenv(name, previous.second);
            else
                qunsetenv(name);
        }
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;

private:
    QString previousFolder;
    std::array<std::pair<const char*, std::pair<bool, QByteArray>>, 3> previousVariables{
        {{"HOME", {}}, {"XDG_DATA_HOME", {}}, {"XDG_CONFIG_HOME", {}}}};
};

}  // namespace vorix::test
