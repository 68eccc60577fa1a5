#pragma once
// The sessions' one-shot timers on Qt's event loop.
#include "sessions/SessionInterfaces.h"

#include <QObject>
#include <unordered_map>

class QTimer;

namespace ombrel {

class TSessionTimers : public ISessionTimers {
public:
    explicit TSessionTimers(QObject* owner) : FOwner(owner) {}
    ~TSessionTimers() override;
    TSessionTimers(const TSessionTimers&) = delete;
    TSessionTimers& operator=(const TSessionTimers&) = delete;

    int StartTimer(int delayMs, std::function<void()> then) override;
    void CancelTimer(int id) override;

private:
    QObject* FOwner;
    int FLastId = 0;
    std::unordered_map<int, QTimer*> FTimers;
};

// A fair number in [0, 1) for the spread of retry delays.
double RetryJitter();

} // namespace ombrel
