#include "sitegen/PageInputs.h"

#include "project/ProjectSettings.h"
#include "sitegen/PageFile.h"
#include "sitegen/SiteContext.h"
#include "sitegen/SiteRules.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace venalto {

namespace {

constexpr int kDigestBytes = 16;

// A digest against accidents, not against an adversary (whoever can write
// the record can write the pages): two seeded lanes of a multiply-and-fold
// hash. A cryptographic hash of every article's fields would cost a run
// with nothing changed a tenth of its time.
constexpr quint64 kSeeds[2] = {0x9e3779b97f4a7c15ULL, 0xc2b2ae3d27d4eb4fULL};
constexpr quint64 kMix[3] = {0xa0761d6478bd642fULL, 0xe7037ed1a0b428dbULL, 0x8ebc6af09c88c6e3ULL};

quint64 fold(quint64 a, quint64 b)
{
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return quint64(r) ^ quint64(r >> 64);
}

quint64 word(const char *p)
{
    quint64 w = 0;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Bumped when what the inputs say about a page changes its meaning.
constexpr qint64 kInputsVersion = 1;

void put(PageInputs &in, const QString &v)
{
    in.add(v);
}
void put(PageInputs &in, const QStringList &v)
{
    in.add(v);
}
template <class T> void put(PageInputs &in, T v) requires(std::is_integral_v<T> || std::is_enum_v<T>)
{
    in.add(qint64(v));
}

template <class... T> void putAll(PageInputs &in, const T &...values)
{
    (put(in, values), ...);
}

// The program file itself: another build may make other bytes of the same
// inputs.
void addProgram(PageInputs &in)
{
    struct stat st {};
    if (::stat("/proc/self/exe", &st) != 0) {
        in.add(QByteArray("no program"));
        return;
    }
    putAll(in, qint64(st.st_dev), qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
           qint64(st.st_mtim.tv_nsec));
}

} // namespace

PageInputs::PageInputs() : m_lanes{kSeeds[0], kSeeds[1]}, m_pending{}
{}

void PageInputs::block(const char *p)
{
    const quint64 a = word(p), b = word(p + 8);
    m_lanes[0] = fold(a ^ kMix[0] ^ m_lanes[0], b ^ kMix[1]);
    m_lanes[1] = fold(b ^ kMix[2] ^ m_lanes[1], a ^ kMix[0] ^ kSeeds[1]);
}

void PageInputs::mix(const char *data, qsizetype size)
{
    constexpr int kBlock = sizeof m_pending;
    m_total += quint64(size);
    if (m_pendingBytes > 0) {
        const qsizetype take = std::min<qsizetype>(size, kBlock - m_pendingBytes);
        std::memcpy(m_pending + m_pendingBytes, data, size_t(take));
        m_pendingBytes += int(take);
        data += take;
        size -= take;
        if (m_pendingBytes < kBlock)
            return;
        block(m_pending);
        m_pendingBytes = 0;
    }
    for (; size >= kBlock; data += kBlock, size -= kBlock)
        block(data);
    std::memcpy(m_pending, data, size_t(size));
    m_pendingBytes = int(size);
}

PageInputs &PageInputs::add(const QString &text)
{
    add(qint64(text.size()));
    mix(reinterpret_cast<const char *>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
    return *this;
}

PageInputs &PageInputs::add(const QStringList &texts)
{
    add(qint64(texts.size()));
    for (const QString &t : texts)
        add(t);
    return *this;
}

PageInputs &PageInputs::add(const QByteArray &bytes)
{
    add(qint64(bytes.size()));
    mix(bytes.constData(), bytes.size());
    return *this;
}

PageInputs &PageInputs::add(qint64 number)
{
    mix(reinterpret_cast<const char *>(&number), sizeof number);
    return *this;
}

QByteArray PageInputs::digest() const
{
    PageInputs end = *this;
    // The tail in a block of its own, then the length: a shorter sequence
    // never ends like a longer one.
    std::memset(end.m_pending + end.m_pendingBytes, 0, sizeof end.m_pending - size_t(end.m_pendingBytes));
    end.block(end.m_pending);
    char length[sizeof m_pending] = {};
    std::memcpy(length, &m_total, sizeof m_total);
    end.block(length);
    const quint64 lanes[2] = {fold(end.m_lanes[0], kMix[2]), fold(end.m_lanes[1], kMix[1])};
    QByteArray out(kDigestBytes, Qt::Uninitialized);
    std::memcpy(out.data(), lanes, sizeof lanes);
    return out;
}

void addSettings(PageInputs &in, const ProjectSettings &s)
{
    // Naming every member here makes a new one a compile error until it is
    // added to the digest too.
    const auto &[name, strasse, plz, ort, telefon, telefax, email, bank, konto, blz, ftpserver, username, passwort,
                 ftpordner, protokoll, port, fingerabdruck, abgleich, verbindungen, d, nn, vk, be, bab, bl, kk, re,
                 redarf, mb, mbt, lz, lzt, versandit, a, ann, avk, abe, abab, abl, akk, are, aredarf, amb, ambt, alz,
                 alzt, versandat, agb, erledigt, siebentage, logo, homelink, land, wie, asort, recht, kleinunternehmer,
                 vertretung, registereintrag, ustid, widnr, aufsicht, iban, bic, versandkosten, versandfreiab,
                 bestellwegWebspace, adresse, verfuegbarkeit, widerrufsbeginn, ruecksendekosten,
                 ruecksendekostenSpedition, lieferlaender, versandkostenAusland] = s;
    (void)passwort;
    (void)fingerabdruck;
    putAll(in, name, strasse, plz, ort, telefon, telefax, email, bank, konto, blz, ftpserver, username, ftpordner,
           protokoll, port, abgleich, verbindungen, d, nn, vk, be, bab, bl, kk, re, redarf, mb, mbt, lz, lzt,
           versandit);
    putAll(in, a, ann, avk, abe, abab, abl, akk, are, aredarf, amb, ambt, alz, alzt, versandat, agb, erledigt,
           siebentage, logo, homelink, land, wie, asort, recht, kleinunternehmer, vertretung, registereintrag, ustid,
           widnr, aufsicht, iban, bic, versandkosten, versandfreiab);
    putAll(in, bestellwegWebspace, adresse, verfuegbarkeit, widerrufsbeginn, ruecksendekosten,
           ruecksendekostenSpedition, lieferlaender, versandkostenAusland);
}

void addRules(PageInputs &in, const SiteRules &r)
{
    // As with the settings: a new member is a compile error until it is
    // here. The notices reach the trader, never a page.
    const auto &[heute, kind, country, swiss, widerruf, bestellung, webspace, ausland, lieferlaender, currency, taxNote,
                 links, notices] = r;
    (void)notices;
    putAll(in, heute, kind, country, swiss, widerruf, bestellung, webspace, ausland, lieferlaender, currency, taxNote);
    in.add(qint64(links.size()));
    for (const SiteLink &l : links)
        in.add(l.href).add(l.label);
}

PageInputs commonPageInputs(const SiteContext &ctx)
{
    PageInputs in;
    in.add(kInputsVersion);
    addProgram(in);
    addSettings(in, ctx.settings);
    // The mode's decisions also follow the trader's files (the accessibility
    // statement's link).
    addRules(in, ctx.rules());
    in.add(ctx.locale.name()).add(QString(ctx.locale.decimalPoint())).add(QString(ctx.locale.groupSeparator()));
    in.add(qint64(Utf8Pages::active()));
    in.add(ctx.paths.dataFolder);
    return in;
}

} // namespace venalto
