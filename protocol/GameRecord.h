// The recent rolls the server sends, oldest first: each roll a list of numbers whose first
// three are the dice, or absent where the server sent null. Kept flat, one block of numbers
// for the whole record, since an answer carries a hundred rolls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

class GameRecord {
public:
    using Roll = std::span<const std::int64_t>;

    GameRecord() = default;
    GameRecord(std::initializer_list<std::optional<std::vector<std::int64_t>>> rolls) {
        for (const auto& roll : rolls) {
            if (roll) {
                Add(*roll);
            } else {
                AddAbsent();
            }
        }
    }

    [[nodiscard]] std::size_t size() const { return ends_.size(); }
    [[nodiscard]] bool empty() const { return ends_.empty(); }
    // The roll at index (below size()), or none where the server sent null.
    [[nodiscard]] std::optional<Roll> operator[](std::size_t index) const {
        if (absent_[index]) return std::nullopt;
        std::size_t begin = index == 0 ? 0 : ends_[index - 1];
        return Roll(values_.data() + begin, ends_[index] - begin);
    }

    void Add(Roll roll) {
        values_.insert(values_.end(), roll.begin(), roll.end());
        ends_.push_back(values_.size());
        absent_.push_back(false);
    }
    void AddAbsent() {
        ends_.push_back(values_.size());
        absent_.push_back(true);
    }
    // Room for this many rolls of three dice, so reading a record does not regrow it.
    void Reserve(std::size_t rolls) {
        values_.reserve(rolls * 3);
        ends_.reserve(rolls);
        absent_.reserve(rolls);
    }
    // Numbers appended to the returned list until EndRoll make one roll.
    std::vector<std::int64_t>& BeginRoll() { return values_; }
    void EndRoll() {
        ends_.push_back(values_.size());
        absent_.push_back(false);
    }

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::optional<Roll>;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        Iterator(const GameRecord* record, std::size_t index) : record_(record), index_(index) {}
        value_type operator*() const { return (*record_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        const GameRecord* record_ = nullptr;
        std::size_t index_ = 0;
    };
    [[nodiscard]] Iterator begin() const { return Iterator(this, 0); }
    [[nodiscard]] Iterator end() const { return Iterator(this, size()); }

    bool operator==(const GameRecord&) const = default;

private:
    std::vector<std::int64_t> values_;
    std::vector<std::size_t> ends_;  // where each roll ends in values_
    std::vector<bool> absent_;
};
