// Where the server's dice come from: the operating system's secure random source in play,
// a seeded or a scripted sequence for tests. Every source may be called from many threads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "server/PayTable.h"

namespace server {

class DiceSource {
public:
    virtual ~DiceSource() = default;
    [[nodiscard]] virtual Roll Next() = 0;
};

class SecureDiceSource final : public DiceSource {
public:
    [[nodiscard]] Roll Next() override;
};

// The same sequence for the same seed, on every platform.
class SeededDiceSource final : public DiceSource {
public:
    explicit SeededDiceSource(std::uint64_t seed) : engine_(seed) {}
    [[nodiscard]] Roll Next() override;

private:
    std::mutex mutex_;
    std::mt19937_64 engine_;
};

// Rolls in a fixed order, starting again from the first after the last.
class ScriptedDiceSource final : public DiceSource {
public:
    explicit ScriptedDiceSource(std::vector<Roll> rolls);
    [[nodiscard]] Roll Next() override;

private:
    std::mutex mutex_;
    std::vector<Roll> rolls_;
    std::size_t next_ = 0;
};

// One roll a line, three faces from 1 to 6 separated by spaces; blank lines are skipped.
// Throws std::invalid_argument naming the line at fault.
std::vector<Roll> ParseDiceScript(const std::string& text);
std::unique_ptr<DiceSource> LoadDiceScript(const std::string& path);

}  // namespace server
