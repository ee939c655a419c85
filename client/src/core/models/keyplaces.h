#pragma once

#include <array>
#include <cstddef>

// The orders a model's writers put its keys in, made from the one list of its
// keys: each key gives its place in a writer's order, or kNotWritten.
namespace KeyPlaces {

inline constexpr int kNotWritten = -1;

// How many keys a writer writes.
template<std::size_t N>
constexpr std::size_t writtenCount(const std::array<int, N> &places)
{
    std::size_t count = 0;
    for (const int place : places)
        count += place == kNotWritten ? 0 : 1;
    return count;
}

// The slots in the writer's order. A place given twice, or one left out, is
// no constant: the list that asks for it does not compile.
template<std::size_t Count, std::size_t N>
constexpr std::array<std::size_t, Count> writeOrder(const std::array<int, N> &places)
{
    std::array<std::size_t, Count> order{};
    std::array<bool, Count> taken{};
    for (std::size_t slot = 0; slot < N; ++slot) {
        const int place = places[slot];
        if (place == kNotWritten)
            continue;
        if (place < 0 || std::size_t(place) >= Count || taken[std::size_t(place)])
            throw "a place given twice or past the last";
        taken[std::size_t(place)] = true;
        order[std::size_t(place)] = slot;
    }
    for (const bool isTaken : taken) {
        if (!isTaken)
            throw "a place left out";
    }
    return order;
}

// How many slots `kept` keeps.
template<std::size_t N>
constexpr std::size_t keptCount(const std::array<bool, N> &kept)
{
    std::size_t count = 0;
    for (const bool isKept : kept)
        count += isKept ? 1 : 0;
    return count;
}

// The slots of `order` that `kept` keeps, in that order.
template<std::size_t Count, std::size_t N, std::size_t M>
constexpr std::array<std::size_t, Count> keptOf(const std::array<std::size_t, M> &order,
                                                const std::array<bool, N> &kept)
{
    std::array<std::size_t, Count> slots{};
    std::size_t next = 0;
    for (const std::size_t slot : order) {
        if (!kept[slot])
            continue;
        if (next == Count)
            throw "more slots kept than asked for";
        slots[next++] = slot;
    }
    if (next != Count)
        throw "fewer slots kept than asked for";
    return slots;
}

} // namespace KeyPlaces
