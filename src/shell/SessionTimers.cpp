/*
 * Runs one-shot callbacks on Qt's event loop, each known by an id. A timer leaves the map when it
 * fires or is cancelled, so the map holds just the pending ones.
 */
#include "shell/SessionTimers.h"

#include <QRandomGenerator>
#include <QTimer>

namespace ombrel {

TSessionTimers::~TSessionTimers()
{
    for (const auto& [id, timer] : FTimers) {
        delete timer;
    }
}

int TSessionTimers::StartTimer(int delayMs, std::function<void()> then)
{
    const int id = ++FLastId;
    auto* timer = new QTimer(FOwner);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, then = std::move(then)] {
        // Forgotten first: Then may start or cancel timers of its own.
        const auto found = FTimers.find(id);
        if (found == FTimers.end()) {
            return;
        }
        // Deleted later because this code runs inside the timer's own signal, and the timer's
        // connection owns Then.
        found->second->deleteLater();
        FTimers.erase(found);
        then();
    });
    FTimers.emplace(id, timer);
    timer->start(delayMs);
    return id;
}

void TSessionTimers::CancelTimer(int id)
{
    const auto found = FTimers.find(id);
    if (found != FTimers.end()) {
        // Stopped at once, since deleteLater alone could let it fire first. An id that has already
        // fired is not found and is ignored.
        found->second->stop();
        found->second->deleteLater();
        FTimers.erase(found);
    }
}

double RetryJitter()
{
    return QRandomGenerator::global()->generateDouble();
}

} // namespace ombrel
