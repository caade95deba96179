#pragma once
#include <QString>

namespace venalto {

// Opens a document or address with the program the desktop associates with
// it. Reports nothing back.
class Launcher {
public:
    virtual ~Launcher() = default;
    virtual void open(const QString &pathOrUrl) = 0;
};

} // namespace venalto
