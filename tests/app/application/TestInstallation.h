#pragma once
// A throwaway installation: a path-settings file in its own folder, named by
// VENALTO_SYSCONFDIR while the object lives, naming a base folder whose
// "data/" is a copy of the checkout's template folder. XDG_DATA_HOME points
// into it too, so that folders a run moves to the trash go with it.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <vector>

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
    // The demo with its legal texts read and finished, as a trader uploads
    // it: no draft line, every placeholder filled in.
    QString makeReviewedDemo() const;

private:
    QTemporaryDir m_dir;
    struct SavedVariable {
        const char *name;
        bool set;
        QByteArray value;
    };
    std::vector<SavedVariable> m_saved;
    bool m_valid = false;
};

// Copies the folder from into to (made when missing), with every subfolder.
bool copyTree(const QString &from, const QString &to);

} // namespace venalto::test
