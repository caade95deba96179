#include "platform/Secrets.h"

#include <cstring>
#include <sys/prctl.h>

namespace venalto {

void holdingSecret()
{
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void clearSecret(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        ::explicit_bzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

void clearSecret(QString &text)
{
    if (!text.isEmpty())
        ::explicit_bzero(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

} // namespace venalto
