#pragma once
// What every step of a generation run reads: the settings as the window
// shows them, the paths, the article table, the target folder, the progress
// bar and the copy job.
#include "catalogue/ArticleTable.h"
#include "platform/Progress.h"
#include "platform/Text.h"
#include "platform/UserLocale.h" // userLocale()
#include "platform/fileops/CopyJob.h"
#include "project/ProjectPaths.h"
#include "project/ProjectSettings.h"
#include "sitegen/ListedArticle.h"
#include "sitegen/SiteRules.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <memory>
#include <optional>

namespace venalto {

class PageWriter;
class RunRecord;

// An article the cart can hold, as the order handler on the web space
// prices it: the price never comes from the visitor's browser.
struct CartArticle {
    QString nummer, name; // trimmed, as the cart holds them
    QString merkmale;     // its name/value pairs, joined by ", "
    qint64 cent = 0;
};

struct SiteContext {
    const ProjectSettings &settings;
    const ProjectPaths &paths;
    ArticleTable &table;
    QString target; // no closing "/"
    Progress &progress;
    CopyJob &copy;
    QLocale locale; // decimal separator for prices, short date of the price list
    // The table's current record before the catalogue steps; the price list
    // makes it current again at its end.
    int rememberedRecord = 0;
    // `altloschen`, which empties the preview and upload folder; the window
    // passes one with its progress window, null means a plain one.
    DeleteJob *deleteJob = nullptr;

    // What the run has to tell the trader, shown by the caller once the run
    // is over: notices after every run, onceNotices once per program run.
    QStringList notices = {};
    QStringList onceNotices = {};
    // In the mode: "number\ntitle" of each article the cart can hold -> its
    // name/value pairs, for the order page's summary.
    QHash<QString, QString> merkmale = {};
    // In the mode: every article of the catalogue's shop pages.
    QList<CartArticle> cartArticles = {};
    // In the mode: every article the catalogue pages list, for the sitemap
    // and the product feed.
    QList<ListedArticle> listed = {};
    // The day the sitemap gives a page whose bytes changed in this run.
    QDate today = QDate::currentDate();
    // The names of the pages this run wrote into the target.
    mutable QSet<QString> written{};
    // The run record of the target (RunRecord.h), set by the run: pages
    // holding the same bytes are not written again. After the run it tells
    // every file the run left and which of them it wrote.
    std::shared_ptr<RunRecord> record = nullptr;
    // Puts the run's pages into their files beside the run (PageFile.h).
    std::shared_ptr<PageWriter> writer = nullptr;
    // What the price list is made from beside its title (PageInputs), set
    // by the catalogue; empty: the list is made whatever the target holds.
    QByteArray tableInputs = {};

    // The preview or upload folder, which a run keeps to its own files.
    bool isOwnFolder() const { return target == paths.previewFolder || target == paths.uploadFolder; }

    QString pagePath(const QString &fileName) const
    {
        written.insert(fileName);
        return target + u'/' + fileName;
    }
    // The mode's decisions for this run, derived from the settings.
    const SiteRules &rules() const
    {
        if (!m_rules)
            m_rules = siteRules(settings);
        return *m_rules;
    }

    mutable std::optional<SiteRules> m_rules = std::nullopt;
};

} // namespace venalto
