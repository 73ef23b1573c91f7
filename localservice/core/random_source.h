#pragma once

#include <QRandomGenerator>

// Chance for whatever must not be predictable in use but must be repeatable in tests (dice
// rolls of the demo bots): the test controls reseed it.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A whole number in [low, high], both included.
    virtual int between(int low, int high) = 0;
};

class SeededRandom final : public RandomSource {
public:
    SeededRandom()
        : m_generator(QRandomGenerator::securelySeeded()) {}

    int between(int low, int high) override {
        return low + int(m_generator.bounded(quint32(high - low) + 1));
    }
    void reseed(quint32 seed) { m_generator.seed(seed); }

private:
    QRandomGenerator m_generator;
};
