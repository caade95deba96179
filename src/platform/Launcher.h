#pragma once
#include <QString>

namespace venalto {

// Opens a document or address with the program the desktop associates with
// it.
class Launcher {
public:
    virtual ~Launcher() = default;
    virtual void open(const QString &pathOrUrl) = 0;
    // As open; false when the program cannot count on it having opened,
    // so that the caller shows the address instead.
    virtual bool tryOpen(const QString &pathOrUrl)
    {
        open(pathOrUrl);
        return true;
    }
};

} // namespace venalto
