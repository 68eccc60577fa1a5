#pragma once
// Widgets carry the names of the form's controls, by which the tests and the main window find them.
#include <QString>
#include <utility>

namespace ombrel {

template <class TWidget> TWidget* Named(TWidget* widget, const char* objectName)
{
    widget->setObjectName(QLatin1String(objectName));
    return widget;
}

template <class TWidget, class... TArgs> TWidget* NewNamed(const char* objectName, TArgs&&... args)
{
    return Named(new TWidget(std::forward<TArgs>(args)...), objectName);
}

} // namespace ombrel
