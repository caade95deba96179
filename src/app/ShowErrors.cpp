/*
 * Runs a piece of work and turns a std::exception escaping it into a message box, preferring an
 * Error's own message over what().
 */
#include "app/ShowErrors.h"

#include "platform/Dialogs.h"
#include "platform/Error.h"

namespace venalto {

QString errorMessage(const std::exception &e)
{
    if (const auto *error = dynamic_cast<const Error *>(&e))
        return error->message();
    return QString::fromLocal8Bit(e.what());
}

bool showErrors(Dialogs &dialogs, const std::function<void()> &work)
{
    try {
        // Something thrown that is not a std::exception passes through to the caller.
        work();
        return true;
    } catch (const std::exception &e) {
        dialogs.message(errorMessage(e));
        return false;
    }
}

} // namespace venalto
