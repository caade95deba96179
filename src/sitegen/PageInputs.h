#pragma once
// What a page is made from, as a digest: a run that finds a page recorded
// with the same inputs, its file untouched since, need not make the page
// again. Every value is framed by its length, so that no two different
// sequences give the same bytes to hash; each is mixed in as it comes.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace venalto {

struct ProjectSettings;
struct SiteContext;
struct SiteRules;

class PageInputs {
public:
    PageInputs();
    PageInputs &add(const QString &text);
    PageInputs &add(const QStringList &texts);
    PageInputs &add(const QByteArray &bytes);
    PageInputs &add(qint64 number);
    // 16 bytes that differ, but for chance, when anything added differs.
    QByteArray digest() const;

private:
    void mix(const char *data, qsizetype size);
    void block(const char *p);

    quint64 m_lanes[2];
    char m_pending[16];
    int m_pendingBytes = 0;
    quint64 m_total = 0;
};

// Every setting but the password and the trusted server, which no page shows.
void addSettings(PageInputs &in, const ProjectSettings &s);

// The mode's decisions, every one.
void addRules(PageInputs &in, const SiteRules &r);

// What every catalogue page of a run shares: the program that makes it,
// the settings and the mode's decisions, the locale that reads the prices
// and the code page the pages are written in.
PageInputs commonPageInputs(const SiteContext &ctx);

} // namespace venalto
