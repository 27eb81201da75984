#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>

#include "core/GraphStatistics.h"

// What a part of the passes over the lists counts towards a graph's figures (all but the
// box), added up over the parts at the end.
struct StatisticsTally {
    int64_t entries = 0;
    int64_t outOfRange = 0;
    int64_t selfLoops = 0;
    int64_t repeated = 0;
    int64_t oneWay = 0;
    int64_t degreeSum = 0; // the edges at each vertex
    int32_t degreeMin = std::numeric_limits<int32_t>::max();
    int32_t degreeMax = 0;
    int64_t isolated = 0;

    void AddDegree(int32_t degree) {
        degreeSum += degree;
        degreeMin = std::min(degreeMin, degree);
        degreeMax = std::max(degreeMax, degree);
        isolated += degree == 0;
    }
    void Add(const StatisticsTally& other) {
        entries += other.entries;
        outOfRange += other.outOfRange;
        selfLoops += other.selfLoops;
        repeated += other.repeated;
        oneWay += other.oneWay;
        degreeSum += other.degreeSum;
        degreeMin = std::min(degreeMin, other.degreeMin);
        degreeMax = std::max(degreeMax, other.degreeMax);
        isolated += other.isolated;
    }
    // The figures of a graph of n >= 1 vertices whose every vertex's degree was added.
    void Fill(GraphStatistics& figures, int32_t n) const {
        figures.vertices = n;
        figures.entries = entries;
        figures.out_of_range_entries = outOfRange;
        figures.self_loops = selfLoops;
        figures.repeated_entries = repeated;
        figures.edges = degreeSum / 2;
        figures.one_way_entries = oneWay;
        figures.isolated_vertices = isolated;
        figures.degree_min = degreeMin;
        figures.degree_max = degreeMax;
        figures.degree_mean = static_cast<double>(degreeSum) / static_cast<double>(n);
    }
};

// Tells of a short list's entries, in order, which repeat an earlier one: a mask of the low six
// bits of the values so far spares most of them a search.
class EarlierEntries final {
public:
    bool Repeats(std::span<const int32_t> list, std::size_t e) {
        const int32_t k = list[e];
        const uint64_t bit = uint64_t{1} << (static_cast<uint32_t>(k) & 63u);
        const bool repeat = (m_mask & bit) != 0 &&
                            std::find(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(e),
                                      k) != list.begin() + static_cast<std::ptrdiff_t>(e);
        m_mask |= bit;
        return repeat;
    }

private:
    uint64_t m_mask = 0;
};
