#pragma once
// A window made the first time it is asked for rather than at start, so that the start builds only what
// is on screen. Whoever sets the window up (events, values read at start) says so with WhenBuilt: that
// runs as soon as the window exists, whichever use comes first.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ombrel {

template <typename T> class TOnFirstUse {
public:
    using TMake = std::function<std::unique_ptr<T>()>;
    using TSetUp = std::function<void(T&)>;

    explicit TOnFirstUse(TMake make = [] { return std::make_unique<T>(); }) : FMake(std::move(make)) {}
    TOnFirstUse(const TOnFirstUse&) = delete;
    TOnFirstUse& operator=(const TOnFirstUse&) = delete;

    T& Get()
    {
        if (!FObject) {
            FObject = FMake();
            for (const TSetUp& setUp : std::exchange(FSetUps, {})) {
                setUp(*FObject);
            }
        }
        return *FObject;
    }
    T& operator*() { return Get(); }
    T* operator->() { return &Get(); }
    // Null until the first use.
    T* IfBuilt() const { return FObject.get(); }

    // Runs SetUp on the window now when it exists, else when it is built.
    void WhenBuilt(TSetUp setUp)
    {
        if (FObject) {
            setUp(*FObject);
        } else {
            FSetUps.push_back(std::move(setUp));
        }
    }

private:
    TMake FMake;
    std::vector<TSetUp> FSetUps;
    std::unique_ptr<T> FObject;
};

} // namespace ombrel
