#pragma once
// How the window, its article tab and the event loop show what a command
// threw: one plain message box, and the program goes on.
#include <QString>
#include <exception>
#include <functional>

namespace venalto {

class Dialogs;

// An Error's German message; any other exception's own text.
QString errorMessage(const std::exception &e);

// Runs work; an exception escaping it is shown by dialogs.message(). False
// when one was.
bool showErrors(Dialogs &dialogs, const std::function<void()> &work);

} // namespace venalto
