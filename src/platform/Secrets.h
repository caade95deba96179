#pragma once
// Care for the passwords the process holds: a core dump or another process
// of the same user must not read them out of its memory.
#include <QByteArray>
#include <QString>

namespace venalto {

// Called before a password enters the process: from then on it cannot be
// dumped or traced by the user's other processes (prctl PR_SET_DUMPABLE 0).
// It stays so until the process ends, since copies may live on.
void holdingSecret();

// Overwrites the bytes in place (the buffer is detached first, so other
// copies are not touched) and empties it.
void clearSecret(QByteArray &bytes);
void clearSecret(QString &text);

} // namespace venalto
