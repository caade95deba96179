#include "platform/sftp/SftpWrites.h"

#include <QByteArray>
#include <QtEndian>
#include <algorithm>
#include <deque>
#include <libssh/libssh.h>
#include <libssh/sftp.h>

namespace venalto::sftp {

namespace {

// 32 KiB a request as OpenSSH's sftp sends them; servers take up to 256 KiB
// messages, and smaller ones keep the server's writes in step with ours.
constexpr qsizetype kChunk = qsizetype{32} * 1024;
// Requests in flight: enough to keep a fast link busy, a window of 2 MiB.
constexpr std::size_t kInFlight = 64;
constexpr unsigned char kWrite = 6;    // SSH_FXP_WRITE
constexpr unsigned char kStatus = 101; // SSH_FXP_STATUS
constexpr int kLengthBytes = 4;
constexpr int kHeadBytes = 1 + 4 + 4; // type, id, status code of an answer

void putU32(QByteArray &out, quint32 v)
{
    const quint32 be = qToBigEndian(v);
    out.append(reinterpret_cast<const char *>(&be), sizeof be);
}

void putU64(QByteArray &out, quint64 v)
{
    const quint64 be = qToBigEndian(v);
    out.append(reinterpret_cast<const char *>(&be), sizeof be);
}

bool readExactly(ssh_channel channel, char *to, int size, int replyMs)
{
    for (int got = 0; got < size;) {
        const int n = ssh_channel_read_timeout(channel, to + got, uint32_t(size - got), 0, replyMs);
        if (n <= 0)
            return false; // an error, the end of the channel or the time limit
        got += n;
    }
    return true;
}

// One status answer: its request id and code; false when the channel broke.
bool readStatus(ssh_channel channel, int replyMs, quint32 *id, quint32 *code)
{
    char length[kLengthBytes];
    if (!readExactly(channel, length, kLengthBytes, replyMs))
        return false;
    const quint32 size = qFromBigEndian<quint32>(length);
    // Message and language tag follow; a server has no cause for a long one.
    constexpr quint32 kLongest = 64 * 1024;
    if (size < quint32(kHeadBytes) || size > kLongest)
        return false;
    QByteArray body(qsizetype(size), Qt::Uninitialized);
    if (!readExactly(channel, body.data(), int(size), replyMs))
        return false;
    if (static_cast<unsigned char>(body[0]) != kStatus)
        return false;
    *id = qFromBigEndian<quint32>(body.constData() + 1);
    *code = qFromBigEndian<quint32>(body.constData() + 1 + 4);
    return true;
}

} // namespace

WriteOutcome writeAll(sftp_file_struct *file, QIODevice &source, int replyMs)
{
    sftp_session session = file->sftp;
    ssh_channel channel = session->channel;
    const QByteArray handle(static_cast<const char *>(ssh_string_data(file->handle)),
                            qsizetype(ssh_string_len(file->handle)));
    std::deque<quint32> waiting; // ids in the order sent; servers answer in order or not
    WriteOutcome outcome;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    bool atEnd = false;
    auto settleOne = [&]() {
        quint32 id = 0, code = 0;
        if (!readStatus(channel, replyMs, &id, &code)) {
            outcome.state = WriteOutcome::State::Broken;
            return false;
        }
        const auto it = std::find(waiting.begin(), waiting.end(), id);
        if (it == waiting.end()) {
            outcome.state = WriteOutcome::State::Broken;
            return false;
        }
        waiting.erase(it);
        if (code != SSH_FX_OK && outcome.state == WriteOutcome::State::Done) {
            outcome.state = WriteOutcome::State::Refused;
            outcome.code = code;
        }
        return true;
    };
    while (!atEnd || !waiting.empty()) {
        if (!atEnd && outcome.state == WriteOutcome::State::Done && waiting.size() < kInFlight) {
            const qint64 n = source.read(chunk.data(), chunk.size());
            if (n < 0) {
                outcome.state = WriteOutcome::State::ReadFailed;
                atEnd = true;
                continue;
            }
            if (n == 0) {
                atEnd = true;
                continue;
            }
            const quint32 id = ++session->id_counter;
            QByteArray packet;
            packet.reserve(kLengthBytes + 1 + 4 + 4 + handle.size() + 8 + 4 + n);
            putU32(packet, quint32(1 + 4 + 4 + handle.size() + 8 + 4 + n));
            packet.append(char(kWrite));
            putU32(packet, id);
            putU32(packet, quint32(handle.size()));
            packet.append(handle);
            putU64(packet, file->offset);
            putU32(packet, quint32(n));
            packet.append(chunk.constData(), n);
            if (ssh_channel_write(channel, packet.constData(), uint32_t(packet.size())) != int(packet.size())) {
                outcome.state = WriteOutcome::State::Broken;
                return outcome;
            }
            file->offset += quint64(n);
            waiting.push_back(id);
            continue;
        }
        // A refusal or a read failure stops the sending; the answers still in
        // flight are collected, so that the session stays in step for the close.
        if (outcome.state != WriteOutcome::State::Done)
            atEnd = true;
        if (waiting.empty())
            continue;
        if (!settleOne())
            return outcome;
    }
    return outcome;
}

} // namespace venalto::sftp
