#pragma once
// The tab "Artikeleingabe": controls bound to the fields of the current
// article, the navigator, sorting, the article search, the picture commands
// and the clipboard commands. The table and the value lists live elsewhere;
// this widget only shows and forwards.
#include "catalogue/ArticleTable.h"
#include "catalogue/ValueLists.h"
#include "platform/Dialogs.h"
#include "project/ProjectPaths.h"

#include <QHash>
#include <QWidget>
#include <functional>

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace venalto {

class ArticleTab : public QWidget {
    Q_OBJECT
public:
    // The table may be closed; the tab shows nothing then.
    ArticleTab(ArticleTable &table, ValueLists &lists, Dialogs &dialogs, const ProjectPaths &paths,
               QWidget *parent = nullptr);

    // Shows the current article of the table and the navigator's state.
    void refresh();
    // Fills the combo boxes from the value lists.
    void refreshLists();

    // The hooks of the table: the window installs them on its table.
    void artikeldatenAfterOpen();
    void artikeldatenAfterPost();
    // Tells what posts of edits made on this tab stored otherwise than
    // typed (characters the table lacks, cut texts), once. The tab's own
    // commands call it; the window calls it after other commands that may
    // post such an edit (a publishing run, the import).
    void showPostReport();

    // Navigator and buttons, also for tests.
    void HalcyonNavigator1FindClick();
    void Button3Click();     // Sortieren
    void Button6Click();     // Unsortiert
    void DBEdit4wahlClick(); // Bildwahl
    void Button1Click();     // Kein Bild
    void kopClick();
    void einfgClick();
    void navigate(const QString &button); // "first", "prior", ... "find"

    // The field a control of the clipboard commands stands for, or empty.
    QString clipboardField(const QWidget *control) const;

    // What the note under the price says of a PREIS text: empty when the
    // pages can read it.
    static QString priceNote(const QString &preis);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    QHBoxLayout *buildNavigator();
    int buildPriceNote(QGridLayout *left, int row);
    int buildPicture(QGridLayout *left, int row);
    void orderControls();
    void updatePriceNote(const QString &text);
    void bindLine(QLineEdit *edit, const QString &fieldName);
    void bindCombo(QComboBox *combo, const QString &fieldName);
    void userEdited(const QString &fieldName, const QString &text);
    void guarded(const std::function<void()> &command);
    void updateNavigator();
    void updatePicture();
    QWidget *focusedControl() const;
    void showContextMenu(QWidget *control, const QPoint &globalPos);

    ArticleTable &m_table;
    ValueLists &m_lists;
    Dialogs &m_dialogs;
    const ProjectPaths &m_paths;
    bool m_loading = false;
    bool m_editedHere = false; // the record being edited holds text from this tab
    QStringList m_postReport;

    QComboBox *m_gruppe = nullptr, *m_z1w = nullptr, *m_z2w = nullptr, *m_z3w = nullptr;
    QLabel *m_bild = nullptr, *m_preview = nullptr, *m_preisHinweis = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QHash<QString, QToolButton *> m_nav;
    QHash<QWidget *, QString> m_fieldOf;     // bound control -> field
    QHash<QWidget *, QWidget *> m_controlOf; // inner line edit of a combo -> combo
    QList<QWidget *> m_clipboardControls;    // the fifteen
};

} // namespace venalto
