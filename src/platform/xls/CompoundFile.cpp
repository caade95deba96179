/*
 * Finds a named stream in an OLE2 image held in memory and returns its bytes as a new array.
 * Building a Reader checks the header and loads the FAT, which every later chain walk depends on.
 * A lookup then gathers the directory, scans its entries for the name and follows the stream's
 * links, through the mini FAT if the stream is below the cutoff. Broken structure surfaces as a
 * thrown Malformed, a missing name as nullopt.
 */
#include "platform/xls/CompoundFile.h"

#include "platform/xls/Biff.h"

#include <climits>
#include <vector>

namespace venalto::ole2 {

namespace {

constexpr uint32_t EndOfChain = 0xFFFFFFFE;
constexpr uint32_t FreeSect = 0xFFFFFFFF;
constexpr uint32_t MaxRegSect = 0xFFFFFFFA;
constexpr unsigned char Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Borrows the file's bytes without copying them, so the QByteArray given to the constructor must
// outlive the Reader and stay unmodified.
class Reader {
public:
    explicit Reader(const QByteArray &file)
        : m_data(reinterpret_cast<const unsigned char *>(file.constData())), m_size(uint64_t(file.size()))
    {
        // Must come first: the header fields below are read straight from m_data with no further
        // length check.
        if (m_size < uint64_t(header::Bytes) || !hasSignature(file))
            throw Malformed{};
        const unsigned shift = le16(m_data + header::SectorShift);
        const unsigned miniShift = le16(m_data + header::MiniSectorShift);
        // The range check keeps both shifts below the width of the integer they are applied to and
        // the sector sizes nonzero, since they are divided by later.
        if (shift < header::SmallestShift || shift > header::LargestShift || miniShift < header::SmallestMiniShift
            || miniShift >= shift)
            throw Malformed{};
        m_sectorSize = 1u << shift;
        m_miniSectorSize = 1u << miniShift;
        // Sectors start after the header, which fills one sector. A last
        // sector cut short by the writer is read as far as it goes.
        m_sectorCount = m_size <= m_sectorSize ? 0 : (m_size - m_sectorSize + m_sectorSize - 1) / m_sectorSize;
        m_miniCutoff = le32(m_data + header::MiniCutoff);
        loadFat();
    }

    std::optional<QByteArray> stream(const QStringList &names)
    {
        const QByteArray dir = chainBytes(le32(m_data + header::FirstDirectory), m_fat, false, UINT64_MAX);
        const uint64_t entries = uint64_t(dir.size()) / entry::Bytes;
        if (entries == 0)
            throw Malformed{};
        const auto *d = reinterpret_cast<const unsigned char *>(dir.constData());
        if (d[entry::Type] != entry::Root) // the root storage comes first
            throw Malformed{};
        const bool version3 = le16(m_data + header::MajorVersion) == header::Version3;
        // Names form the outer loop, so their order decides, not the directory's: given "Workbook"
        // then "Book", a file holding both yields "Workbook" even if "Book" is stored first.
        for (const QString &wanted : names) {
            // A plain scan over all entries; the sibling and child links are not followed, so a
            // damaged tree does not hide a stream.
            for (uint64_t i = 1; i < entries; ++i) {
                const unsigned char *e = d + i * entry::Bytes;
                if (e[entry::Type] != entry::Stream)
                    continue;
                const unsigned nameBytes = le16(e + entry::NameLength);
                if (nameBytes < sizeof(char16_t) || nameBytes > unsigned(entry::NameBytes) || nameBytes % 2)
                    continue;
                QString name;
                // The length counts the closing NUL, which the loop leaves out: "Book" has 10 name
                // bytes, so k takes 0, 2, 4 and 6.
                for (unsigned k = 0; k + sizeof(char16_t) < nameBytes; k += sizeof(char16_t))
                    name.append(QChar(le16(e + entry::Name + k)));
                if (name.compare(wanted, Qt::CaseInsensitive) != 0)
                    continue;
                const uint64_t size = streamSize(e, version3);
                const uint32_t start = le32(e + entry::Start);
                if (size < m_miniCutoff)
                    return miniStream(d, start, size);
                return chainBytes(start, m_fat, false, size);
            }
        }
        return std::nullopt;
    }

private:
    const unsigned char *m_data;
    uint64_t m_size;
    uint32_t m_sectorSize = 0, m_miniSectorSize = 0;
    uint64_t m_sectorCount = 0;
    uint32_t m_miniCutoff = 0;
    // Indexed by sector number: m_fat[n] is the link that follows sector n.
    std::vector<uint32_t> m_fat;
    std::vector<uint32_t> m_miniFat;
    QByteArray m_miniContainer;
    bool m_miniLoaded = false;

    static uint32_t linkAt(const unsigned char *s, uint64_t k) { return le32(s + kLinkBytes * k); }

    static uint64_t streamSize(const unsigned char *e, bool version3)
    {
        uint64_t size = le32(e + entry::Size);
        if (!version3)
            size |= uint64_t(le32(e + entry::SizeHigh)) << (CHAR_BIT * kLinkBytes);
        return size;
    }

    // Bytes of sector n present in the file (a cut-short last sector gives fewer).
    const unsigned char *sector(uint32_t n, uint32_t &available) const
    {
        // The count is rounded up, so any n that passes starts before the end of the file and the
        // subtraction below cannot wrap.
        if (n >= m_sectorCount)
            throw Malformed{};
        const uint64_t at = uint64_t(n + 1) * m_sectorSize;
        available = uint32_t(std::min<uint64_t>(m_sectorSize, m_size - at));
        return m_data + at;
    }

    void loadFat()
    {
        const uint32_t fatSectors = le32(m_data + header::FatSectors);
        const uint32_t perSector = m_sectorSize / kLinkBytes;
        // More FAT sectors than the file holds sectors cannot be.
        if (fatSectors > m_sectorCount)
            throw Malformed{};
        std::vector<uint32_t> fatList;
        fatList.reserve(fatSectors);
        // The header's list comes first, the DIFAT chain supplies the rest: with 512-byte sectors
        // and 120 FAT sectors, 109 come from the header and 11 from one DIFAT sector.
        for (uint32_t i = 0; i < header::HeaderFatEntries && fatList.size() < fatSectors; ++i)
            fatList.push_back(linkAt(m_data + header::HeaderFat, i));
        uint32_t difat = le32(m_data + header::FirstDifat);
        uint64_t steps = 0;
        while (fatList.size() < fatSectors) {
            // A chain of more steps than the file has sectors must have revisited one, so the
            // counter ends a loop.
            if (difat == EndOfChain || difat == FreeSect || ++steps > m_sectorCount)
                throw Malformed{};
            uint32_t avail;
            const unsigned char *s = sector(difat, avail);
            // The link to the next DIFAT sector sits in the last four bytes, so a cut-short sector
            // cannot be used.
            if (avail < m_sectorSize)
                throw Malformed{};
            for (uint32_t k = 0; k + 1 < perSector && fatList.size() < fatSectors; ++k)
                fatList.push_back(linkAt(s, k));
            difat = linkAt(s, perSector - 1);
        }
        m_fat.reserve(size_t(fatSectors) * perSector);
        for (uint32_t fs : fatList) {
            uint32_t avail;
            const unsigned char *s = sector(fs, avail);
            // Links lost with a cut-short sector are filled in as free, which keeps later entries
            // at their sector's index; a chain that has to go on through one throws in chainBytes.
            for (uint32_t k = 0; k < perSector; ++k)
                m_fat.push_back(kLinkBytes * (k + 1) <= avail ? linkAt(s, k) : FreeSect);
        }
    }

    // Follows a chain through fat (the FAT, or the mini FAT when mini) and
    // gathers at most limit bytes. A loop or a link out of range throws.
    QByteArray chainBytes(uint32_t start, const std::vector<uint32_t> &fat, bool mini, uint64_t limit)
    {
        QByteArray out;
        if (start == EndOfChain || limit == 0)
            return out;
        // Grown to the stream's size at once, never beyond the file's: a
        // large stream grown step by step would need twice its size.
        if (limit != UINT64_MAX)
            out.reserve(qsizetype(std::min<uint64_t>(limit, m_size)));
        const uint32_t unit = mini ? m_miniSectorSize : m_sectorSize;
        const uint64_t units = mini ? uint64_t(m_miniContainer.size()) / unit : m_sectorCount;
        // Sized to the smaller of the two counts, so the one test against seen.size() guards both
        // the link table and the data.
        std::vector<bool> seen(std::min<uint64_t>(fat.size(), units), false);
        uint32_t cur = start;
        // Reaching limit ends the walk before the last link is examined; with UINT64_MAX, used
        // where no size is recorded, only EndOfChain does.
        while (cur != EndOfChain && uint64_t(out.size()) < limit) {
            if (cur > MaxRegSect || cur >= seen.size() || seen[cur])
                throw Malformed{};
            seen[cur] = true;
            const unsigned char *p;
            uint32_t avail;
            if (mini) {
                p = reinterpret_cast<const unsigned char *>(m_miniContainer.constData()) + uint64_t(cur) * unit;
                avail = unit;
            } else {
                p = sector(cur, avail);
            }
            // Clips the last sector to the stream's size: 5000 bytes in 512-byte sectors take nine
            // whole ones (4608) and 392 bytes of the tenth.
            const uint64_t take = std::min<uint64_t>(avail, limit - uint64_t(out.size()));
            out.append(reinterpret_cast<const char *>(p), qsizetype(take));
            cur = fat[cur];
        }
        if (limit != UINT64_MAX && uint64_t(out.size()) < limit)
            throw Malformed{}; // the size claims more than the chain holds
        return out;
    }

    // Works in two levels: the root entry's chain in ordinary sectors gives the container, and the
    // mini FAT's links then pick units inside it. With 64-byte units, mini sector 10 starts at
    // byte 640 of the container. The container must be loaded before the final call, which takes
    // its bounds from it.
    QByteArray miniStream(const unsigned char *root, uint32_t start, uint64_t size)
    {
        if (!m_miniLoaded) {
            m_miniLoaded = true;
            const bool version3 = le16(m_data + header::MajorVersion) == header::Version3;
            m_miniContainer = chainBytes(le32(root + entry::Start), m_fat, false, streamSize(root, version3));
            const QByteArray mf = chainBytes(le32(m_data + header::FirstMiniFat), m_fat, false, UINT64_MAX);
            const auto *p = reinterpret_cast<const unsigned char *>(mf.constData());
            m_miniFat.reserve(size_t(mf.size() / kLinkBytes));
            for (qsizetype i = 0; i + kLinkBytes <= mf.size(); i += kLinkBytes)
                m_miniFat.push_back(le32(p + i));
        }
        return chainBytes(start, m_miniFat, true, size);
    }
};

} // namespace

bool hasSignature(const QByteArray &file)
{
    // The length test comes first so that memcmp does not read past a shorter file.
    return file.size() >= header::SignatureBytes && memcmp(file.constData(), Signature, header::SignatureBytes) == 0;
}

// The result holds its own copy of the bytes and does not depend on file afterwards. An entry
// found with size 0 gives an empty array, which is distinct from nullopt.
std::optional<QByteArray> readStream(const QByteArray &file, const QStringList &names)
{
    Reader r(file);
    return r.stream(names);
}

} // namespace venalto::ole2
