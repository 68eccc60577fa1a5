#pragma once
// A small filled circle, for the state and colour marks of list rows.
#include <QColor>
#include <QIcon>

namespace ombrel {

QIcon CircleIcon(const QColor& color);

} // namespace ombrel
