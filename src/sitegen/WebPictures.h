#pragma once
// The article pictures of a run in the mode: each made once in the sizes
// the pages offer (JPEG and WebP, no metadata), and made again only when
// its source changed. What was made is kept in a record in the project
// folder, never in the site; an unchanged catalogue costs a look at each
// file.
#include "platform/pictures/PictureSizes.h"
#include "sitegen/SiteContext.h"

#include <QHash>
#include <QStringList>

namespace venalto {

class WebPictures {
public:
    explicit WebPictures(SiteContext &ctx);
    // The sizes of a picture of the data folder in the target; nullopt when
    // it is no picture the library reads (then it is copied as it is).
    const std::optional<DerivedPicture> &of(const QString &file);
    // Writes the record of this run's pictures.
    void save();

    // The widths the pages offer: group list, article page, large screens.
    static inline const QList<int> kWidths = {320, 800, 1600};

private:
    struct Known {
        qint64 size = -1, mtimeNs = 0;
        std::optional<DerivedPicture> picture;
    };
    bool stillThere(const Known &k) const;

    SiteContext &m_ctx;
    QString m_recordPath;
    QHash<QString, Known> m_before, m_now;
};

// The <picture> element of an article page: WebP and JPEG in every size,
// width and height of the largest, alt text.
QString pictureElement(const DerivedPicture &picture, const QString &alt, bool lazy);

// The small picture of a group list's row, before the article's name.
QString listPicture(const DerivedPicture &picture, bool lazy);

// A key for the target folder of a run, for the records kept beside the
// project ("temp", "ftp" or a digest of the path).
QString targetKey(const SiteContext &ctx);

} // namespace venalto
