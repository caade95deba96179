#pragma once
// The composition root of the windowed program: owns the main window and
// what its commands work on.
#include <QApplication>
#include <memory>

namespace venalto {

// The last line of the default error handler: an error that escapes an event
// handler is shown in a plain message box instead of ending the program.
// The window's own commands catch theirs already (Thaupt::guarded).
class GuiApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};

class Thaupt;

class Application {
public:
    Application();
    ~Application();

    Thaupt &window() { return *m_window; }
    // Maximised, in the no-project state.
    void show();

private:
    std::unique_ptr<Thaupt> m_window;
};

// German texts for Qt's own dialog buttons and labels, when installed.
void installGermanTranslations();

} // namespace venalto
