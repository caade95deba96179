#pragma once
// A throwaway installation: a path-settings file in its own folder, named by
// VENALTO_SYSCONFDIR while the object lives, naming a base folder whose
// "data/" is a copy of the checkout's template folder.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace venalto::test {

class TestInstallation {
public:
    TestInstallation();
    ~TestInstallation();
    TestInstallation(const TestInstallation &) = delete;
    TestInstallation &operator=(const TestInstallation &) = delete;

    bool valid() const { return m_valid; }
    QString root() const { return m_dir.path(); }
    QString etc() const { return m_dir.path() + QStringLiteral("/etc"); }
    // With a closing "/", as the program forms it.
    QString base() const { return m_dir.path() + QStringLiteral("/venalto/"); }
    // The demo project through the program's own demo maker; its project file.
    QString makeDemo() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldSysconf;
    bool m_hadSysconf = false;
    bool m_valid = false;
};

// Copies the folder from into to (made when missing), with every subfolder.
bool copyTree(const QString &from, const QString &to);

} // namespace venalto::test
