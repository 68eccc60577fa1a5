#pragma once
// The notices the start collected (a damaged settings file kept as a copy, passwords left in the clear):
// shown once, together, in one box that does not wait for the user.
class QWidget;

namespace ombrel {

void ShowStartNotices(QWidget* parent);

} // namespace ombrel
