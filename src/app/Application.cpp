#include "app/Application.h"

#include "app/QtDialogs.h"
#include "app/Thaupt.h"
#include "platform/Error.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace venalto {

bool GuiApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const Error &e) {
        QtDialogs(activeWindow()).message(e.message());
    } catch (const std::exception &e) {
        QtDialogs(activeWindow()).message(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

Application::Application()
{
    // Dialogs are windows of their own and inherit no font from the main window.
    QFont font = QApplication::font();
    font.setFamily(u"Arial"_qs);
    QApplication::setFont(font);
    m_window = std::make_unique<Thaupt>();
}

Application::~Application() = default;

void Application::show()
{
    m_window->showMaximized();
}

void installGermanTranslations()
{
    auto *translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::German, QLocale::Germany), u"qtbase"_qs, u"_"_qs,
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace venalto
