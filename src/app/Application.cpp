#include "app/Application.h"

#include "app/Thaupt.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace venalto {

Application::Application() : m_window(std::make_unique<Thaupt>()) {}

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
