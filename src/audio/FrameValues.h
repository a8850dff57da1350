#pragma once
// A frame matrix's values, row after row, in blocks of at most 1 MiB. A full block is never
// moved again: a matrix of unknown length grows without ever holding an old and a new copy of
// itself, so building one costs its size plus at most one block. Only the first block grows (by
// doubling, up to the block size, so a short matrix holds little room); only the last may hold
// unused room.

#include <cstddef>
#include <cstdint>
#include <vector>

class FrameValues {
public:
    static constexpr unsigned kBlockShift = 18;
    static constexpr std::size_t kBlockValues = std::size_t{1} << kBlockShift;  // 1 MiB of floats

    std::uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Entries the blocks hold room for.
    std::uint64_t capacity() const { return capacity_; }
    // The capacity once the next push_back needs room; the capacity itself when it does not.
    std::uint64_t capacityAfterGrowth() const {
        if (!blocks_.empty() && blocks_.back().size() < blocks_.back().capacity()) return capacity_;
        if (blocks_.empty()) return kFirstRoom;
        if (blocks_.back().size() == kBlockValues) return capacity_ + kBlockValues;
        return capacity_ + blocks_.back().capacity();  // the last block doubles
    }
    float operator[](std::uint64_t index) const {
        return blocks_[static_cast<std::size_t>(index >> kBlockShift)][static_cast<std::size_t>(index & (kBlockValues - 1))];
    }
    // May throw std::bad_alloc; the values are then unchanged.
    void push_back(float value) {
        if (blocks_.empty() || blocks_.back().size() == kBlockValues) {
            // A matrix past its first block is a long one: its next block is taken whole.
            const std::size_t room = blocks_.empty() ? kFirstRoom : kBlockValues;
            std::vector<float> block;
            block.reserve(room);
            blocks_.reserve(blocks_.size() + 1);
            blocks_.push_back(std::move(block));
            capacity_ += room;
        } else if (blocks_.back().size() == blocks_.back().capacity()) {
            std::vector<float>& last = blocks_.back();
            const std::size_t before = last.capacity();
            last.reserve(before * 2 > kBlockValues ? kBlockValues : before * 2);
            capacity_ += last.capacity() - before;
        }
        blocks_.back().push_back(value);
        ++size_;
    }
    // Gives back the last block's unused room (copying at most one block).
    void shrinkToFit() {
        if (blocks_.empty()) return;
        std::vector<float>& last = blocks_.back();
        const std::size_t before = last.capacity();
        last.shrink_to_fit();
        capacity_ -= before - last.capacity();
    }

private:
    static constexpr std::size_t kFirstRoom = 1024;
    std::vector<std::vector<float>> blocks_;
    std::uint64_t size_ = 0;
    std::uint64_t capacity_ = 0;
};
