// Scanners for ASCII numbers and points that stand whole in a buffer. They
// take only what the staged readers would read the same way, and leave
// anything else (or anything that might go on past the buffer) to them.
// The bytes just after the buffer may be read, never taken: 64 from any
// byte the scanner may take.
#pragma once

#include "y2d/stream/Values.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

struct WT_ASCII_Scan {
    // The ways of finding points 64 bytes at a time: byte by byte, 16
    // bytes at once, 32 bytes at once with table classification, or all
    // 64 with the points of a window joined eight at a time, on processors
    // that have these. All take the same points.
    enum Path { Plain, Vector, Wide, Widest };

    // The widest path this processor runs, found once.
    static Path best_path();
    static bool runs(Path path);

    // Up to count points, each of white space, an integer, "," and an
    // integer, that stand whole before end with the byte that ends them;
    // at moves past the last one taken. Answers how many were taken. The
    // path must be one that runs here.
    static size_t take_points(Path path, const uint8_t*& at, const uint8_t* end, size_t count, WT_Point* points);

    static bool is_digit(uint8_t byte) { return byte >= '0' && byte <= '9'; }
    static bool is_blank(uint8_t byte) { return byte == 0 || byte == 9 || byte == 10 || byte == 13 || byte == 32; }

    // The digits of a count of 1 to 8 at the start of the bytes, moved to
    // the top of a word (the first the lowest byte) with zeros below them.
    static inline __attribute__((always_inline)) uint64_t top_digits(const uint8_t* bytes, size_t count)
    {
        uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        return (word & 0x0F0F0F0F0F0F0F0Full) << (8 * (8 - count));
    }

    // The value of count digits, 1 to 8, at the start of the bytes: pairs,
    // fours and eights of digits are joined.
    static inline __attribute__((always_inline)) uint32_t digits_value(const uint8_t* bytes, unsigned count)
    {
        uint64_t digits = top_digits(bytes, count);
        digits = (digits * 2561) >> 8;
        digits = ((digits & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
        digits = ((digits & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
        return uint32_t(digits);
    }

    // The digits at the start of a word of eight bytes, the first byte the
    // lowest: how many there are (8 when all are) and, below eight, their
    // value.
    static inline __attribute__((always_inline)) size_t leading_digits(const uint8_t* bytes, uint32_t& value)
    {
        uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        // A byte is a digit when its high half is 3 both as it is and with 6
        // added; a carry out of a byte that is no digit only reaches the
        // bytes after it.
        const uint64_t high = 0xF0F0F0F0F0F0F0F0ull;
        const uint64_t threes = 0x3030303030303030ull;
        uint64_t other = ((word & high) ^ threes) | (((word + 0x0606060606060606ull) & high) ^ threes);
        if (other == 0)
            return 8;
        size_t count = size_t(__builtin_ctzll(other)) / 8;
        if (count == 0)
            return 0;
        value = digits_value(bytes, unsigned(count));
        return count;
    }

    // An integer that stands whole before end, with the byte that ends it:
    // white space, a sign or none, white space, digits within the limit.
    // False for anything else, which the staged reader then reads (and
    // refuses) as it always does.
    static inline __attribute__((always_inline)) bool integer(const uint8_t*& at, const uint8_t* end, int32_t& value)
    {
        const uint8_t* p = at;
        while (p < end && is_blank(*p))
            ++p;
        if (p == end)
            return false;
        bool negative = *p == '-';
        if (negative || *p == '+')
            ++p;
        while (p < end && is_blank(*p))
            ++p;
        if (p == end || !is_digit(*p))
            return false;
        uint32_t short_value = 0;
        size_t count = leading_digits(p, short_value);
        uint64_t magnitude = short_value;
        if (count < 8) {
            p += count;
        } else {
            uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
            magnitude = 0;
            while (p < end && is_digit(*p)) {
                magnitude = magnitude * 10 + uint64_t(*p++ - '0');
                if (magnitude > limit)
                    return false;
            }
        }
        if (p >= end)
            return false;
        value = negative ? int32_t(0u - uint32_t(magnitude)) : int32_t(uint32_t(magnitude));
        at = p;
        return true;
    }
};
