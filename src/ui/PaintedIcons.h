#pragma once
// Icons drawn by code rather than from a file: painted at whatever size and device pixel ratio they are
// shown at, so they stay sharp on scaled screens.
#include <QColor>
#include <QIcon>

namespace ombrel {

// A small filled circle, for the state and colour marks of list rows.
QIcon CircleIcon(const QColor& color);
// A rectangle filled with Color, for colour choices.
QIcon SwatchIcon(const QColor& color);

} // namespace ombrel
