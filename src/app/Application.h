#pragma once
// The composition root of the windowed program: owns the main window and
// what its commands work on.
#include <memory>

namespace venalto {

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
