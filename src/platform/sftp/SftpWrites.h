#pragma once
// Writes to an open SFTP file with several requests in flight, as OpenSSH's
// own client does. libssh 0.10 (Debian 12) has no asynchronous write (its
// sftp_aio_* functions come with 0.11): its sftp_write waits for the
// server's answer to every chunk, so a file costs one round trip per chunk.
// Here the requests (SSH_FXP_WRITE, draft-ietf-secsh-filexfer-02 6.4) go
// out on the session's channel up to a window ahead, and the status answers
// (7) are read back as they come. libssh reads its own answers packet by
// packet, exactly, so nothing of ours is left for it once this returns.
#include <QIODevice>

struct sftp_file_struct;

namespace venalto::sftp {

struct WriteOutcome {
    enum class State { Done, ReadFailed, Refused, Broken } state = State::Done;
    // The server's SSH_FX_* code for Refused.
    unsigned code = 0;
};

// Sends what source holds from its position to its end into file from its
// offset on; waits up to replyMs for each answer.
WriteOutcome writeAll(sftp_file_struct *file, QIODevice &source, int replyMs);

} // namespace venalto::sftp
