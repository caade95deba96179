#include "sitegen/GenerationRun.h"

#include "platform/Error.h"
#include "sitegen/Cart.h"
#include "sitegen/Catalogue.h"
#include "sitegen/FinalCopy.h"
#include "sitegen/InfoPages.h"
#include "sitegen/PriceList.h"

#include <QDir>
#include <QFileInfo>

namespace venalto {

namespace {

// The preview and upload folders never keep files of an earlier run: the
// folder goes to the trash and is made again. Any other target (an export)
// keeps what this run does not overwrite.
void zielVorbereiten(SiteContext &ctx)
{
    if (ctx.target != ctx.paths.previewFolder && ctx.target != ctx.paths.uploadFolder)
        return;
    DeleteJob plain;
    DeleteJob &job = ctx.deleteJob ? *ctx.deleteJob : plain;
    job.run(ctx.target);
    if (!QDir().mkpath(ctx.target) || !QFileInfo(ctx.target).isDir())
        throw Error(QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden.")
                        .arg(QDir::toNativeSeparators(ctx.target)));
}

} // namespace

void seitenGenerieren(SiteContext &ctx)
{
    if (ctx.target.isEmpty())
        throw Error(QStringLiteral("Kein Zielordner für die Seitengenerierung angegeben."));

    // Refuse what would publish wrong prices or files from outside the data
    // folder before the target is touched, so no half-written site is left.
    if (!ctx.table.isOpen())
        ctx.table.open();
    logoPruefen(ctx.settings);
    artikelPruefen(ctx);

    ctx.progress.setPosition(0);
    ctx.progress.setStep(10);
    ctx.progress.stepIt();

    zielVorbereiten(ctx);

    kontaktSchreiben(ctx);
    versandSchreiben(ctx); // steps the bar twice

    ctx.rememberedRecord = ctx.table.recordNumber();
    const Katalog katalog = gruppenSammeln(ctx);
    ctx.progress.stepIt();
    menuSchreiben(ctx, katalog.gruppen);
    ctx.progress.stepIt();
    katalogSchreiben(ctx, katalog); // steps the bar once per group

    preislisteSchreiben(ctx);

    warenkorbSchreiben(ctx);
    if (ctx.settings.d)
        bestellformSchreiben(ctx, false);
    if (ctx.settings.a)
        bestellformSchreiben(ctx, true);

    agbSchreiben(ctx);
    hauptSchreiben(ctx);
    whiteSchreiben(ctx);

    schlussKopieren(ctx); // writes "oben.htm" and "info.htm" for Auction and Showroom

    ctx.progress.setPosition(100);
}

} // namespace venalto
